/*
 * Runs one HTTP request on a borrowed libcurl handle and turns the outcome into a Response or an
 * error text. perform resets the handle, sets its options and blocks in easy_perform; meanwhile
 * libcurl calls the on_ functions, which forward to the Transfer on perform's stack. A Transfer
 * method that wants to stop stores its reason in failure_ and returns false, and describe_failure
 * later prefers that reason to libcurl's own. Request strings, header lists and the Transfer are
 * handed over as plain pointers, so they must stay alive and unchanged until easy_perform returns.
 */
#include "core/http/detail/transfer.hpp"

#include <charconv>
#include <new>

#include <fmt/format.h>

#include "core/http/detail/curl_library.hpp"
#include "core/http/detail/extra_ca.hpp"
#include "core/http/detail/file_sink.hpp"

namespace ruvo::core::http::detail {
namespace {

using Clock = std::chrono::steady_clock;

// Owns a curl_slist. libcurl keeps the pointer of a list option rather than a copy, so the object
// has to outlive the transfer; copying is off because two owners would free the same list.
class StringList {
public:
    StringList() = default;
    StringList(const StringList&) = delete;
    StringList& operator=(const StringList&) = delete;
    ~StringList() {
        if (list_ != nullptr) curl().slist_free_all(list_);
    }

    void add(const std::string& line) {
        // A failed append returns null and leaves the old list intact, so the result is checked
        // before it replaces list_; the destructor can still free what was there.
        curl_slist* extended = curl().slist_append(list_, line.c_str());
        if (extended == nullptr) throw std::bad_alloc();
        list_ = extended;
    }
    curl_slist* get() const { return list_; }

private:
    curl_slist* list_ = nullptr;
};

// Line ends are cut at the back, which turns the closing "\r\n" of a head into an empty text: that
// is how header_line recognises it.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

template <class Number>
std::optional<Number> parse_number(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be the number: "200" gives 200, while "12a", an empty text or a value
    // too large for the type gives nothing.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The state of one transfer, shared with libcurl's callbacks.
class Transfer {
public:
    Transfer(const Hop& hop, const BodyControl& body) : hop_(hop), body_(body) {}

    bool header_line(std::string_view line);
    bool body_chunk(std::string_view chunk);
    bool tick(curl_off_t uploaded);
    // Runs once a connection is ready and before the request is sent. Restarting the clock here
    // keeps a slow connect from counting as read silence.
    void connected() {
        connected_ = true;
        touch();
    }
    bool trust_extra_ca(void* ssl_context);

    char* error_buffer() { return error_buffer_; }
    // Call it last and once: the collected response is moved out. The status from libcurl replaces
    // the one parsed from the status line.
    Response take_response(long status) {
        response_.status = static_cast<int>(status);
        response_.url = hop_.request.url;
        return std::move(response_);
    }
    std::string describe_failure(CURLcode code) const;

private:
    void touch() { last_activity_ = Clock::now(); }
    // The constant false lets a caller write `return stop(...)` and abort the transfer in one
    // step.
    bool stop(std::string text) {
        failure_ = std::move(text);
        return false;
    }
    bool headers_complete();

    const Hop& hop_;
    const BodyControl& body_;
    Response response_;
    // Empty when the length is not announced or not a plain number; progress reports then carry no
    // total.
    std::optional<std::uint64_t> content_length_;
    std::uint64_t received_ = 0;
    std::string failure_;
    bool connected_ = false;
    // Renewed by the connection, header lines, body chunks and upload progress; tick measures the
    // silence from it.
    Clock::time_point last_activity_ = Clock::now();
    curl_off_t uploaded_ = 0;
    // Starts zeroed, so an empty buffer after a failure means libcurl wrote no text and
    // describe_failure falls back to easy_strerror.
    char error_buffer_[CURL_ERROR_SIZE] = {};
};

bool Transfer::header_line(std::string_view line) {
    touch();
    line = trim(line);
    if (line.starts_with("HTTP/")) {
        // A new response begins (after a 1xx, for one).
        response_.headers.clear();
        content_length_.reset();
        const auto space = line.find(' ');
        if (space != std::string_view::npos) {
            // "HTTP/1.1 404 Not Found" has its first space at 8, and the three characters after it
            // give 404. An unreadable status becomes 0.
            response_.status = parse_number<int>(line.substr(space + 1, 3)).value_or(0);
        }
        return true;
    }
    // The empty line ends a head. Below 200 the response is an interim one such as 100, so the
    // size check and the callbacks wait for the final head.
    if (line.empty()) return response_.status < 200 || headers_complete();
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return true;
    response_.headers.add(std::string(line.substr(0, colon)), std::string(trim(line.substr(colon + 1))));
    return true;
}

// Shared by the text below and is_body_too_large_error, which also tests the words before and
// after it: change the wording in both places together.
constexpr std::string_view too_large_marker = " is larger than the limit of ";

std::string too_large_text(const BodyControl& body, const std::string& origin, std::uint64_t limit) {
    if (!body.too_large_text.empty()) return std::string(body.too_large_text);
    return fmt::format("The response from {}{}{} bytes.", origin, too_large_marker, limit);
}

// Refuses an oversized body before its first byte: with a limit of 1000, an announced 1001 stops
// here and 1000 passes. Without a usable length the transfer goes on, and body_chunk does the
// counting.
bool Transfer::headers_complete() {
    if (auto length = response_.headers.get("content-length")) content_length_ = parse_number<std::uint64_t>(*length);
    const bool announced_too_large = body_.max_bytes && content_length_ && *content_length_ > *body_.max_bytes;
    // The length in a HEAD response describes a body that is not sent, so it cannot exceed the
    // limit.
    if (announced_too_large && hop_.request.method != "HEAD") {
        return stop(too_large_text(body_, hop_.origin, *body_.max_bytes));
    }
    if (body_.on_head != nullptr && *body_.on_head) {
        // take_response fills in the url at the very end, so it is set early here for the callback
        // to see.
        response_.url = hop_.request.url;
        (*body_.on_head)(response_);
    }
    const bool to_file = body_.file != nullptr && response_.is_success();
    if (to_file && body_.on_file_response != nullptr && *body_.on_file_response) {
        response_.url = hop_.request.url;
        (*body_.on_file_response)(response_);
    }
    return true;
}

constexpr std::string_view cancelled_text = "The request was cancelled.";

bool Transfer::body_chunk(std::string_view chunk) {
    touch();
    if (body_.cancelled()) return stop(std::string(cancelled_text));
    // Checked before the chunk is passed on, so nothing beyond the limit is delivered: with a
    // limit of 10, 8 received and a chunk of 3, the transfer stops with 8 handed over.
    if (body_.max_bytes && received_ + chunk.size() > *body_.max_bytes) {
        return stop(too_large_text(body_, hop_.origin, *body_.max_bytes));
    }
    received_ += chunk.size();
    if (body_.file != nullptr && response_.is_success()) {
        if (auto written = body_.file->write(chunk); !written) return stop(written.error());
    } else if (body_.sink != nullptr && *body_.sink && response_.is_success()) {
        if (auto taken = (*body_.sink)(chunk); !taken) return stop(taken.error());
        // The sink may take its time; without this second touch its work would count as silence of
        // the server.
        touch();
    } else {
        // An unsuccessful response lands here even when a file or sink is set, so an error page is
        // never mixed into the download.
        response_.body.append(chunk);
    }
    if (body_.progress != nullptr && *body_.progress) (*body_.progress)(Progress{received_, content_length_});
    return true;
}

// libcurl calls this regularly even when no data moves, which is what lets a cancellation or the
// read limit end a stalled transfer. Uploads have no callback of their own here, so a changed byte
// count stands for activity.
bool Transfer::tick(curl_off_t uploaded) {
    if (body_.cancelled()) return stop(std::string(cancelled_text));
    if (uploaded != uploaded_) {
        uploaded_ = uploaded;
        touch();
    }
    const auto& limit = body_.read_timeout ? body_.read_timeout : hop_.settings.read_timeout;
    // Silence is judged only after the connection is ready; until then the connect and overall
    // limits apply.
    if (connected_ && limit && Clock::now() - last_activity_ > *limit) {
        if (!body_.read_timeout_text.empty()) return stop(std::string(body_.read_timeout_text));
        return stop(fmt::format("No data from {} for {}: the read timed out.", hop_.origin, seconds_text(*limit)));
    }
    return true;
}

bool Transfer::trust_extra_ca(void* ssl_context) {
    auto trusted = trust_pem_file(ssl_context, hop_.endpoints.extra_ca_file);
    return trusted ? true : stop(trusted.error());
}

std::string Transfer::describe_failure(CURLcode code) const {
    if (!failure_.empty()) return failure_;
    const auto& settings = hop_.settings;
    if (code == CURLE_OPERATION_TIMEDOUT) {
        // libcurl reports both limits with the same code, so the shorter one is taken as the
        // cause. Not yet connected, with 10 s to connect and 60 s left, the connect limit is
        // named; with 3 s left, the overall one.
        const bool connect_limit_first =
            settings.connect_timeout && (!hop_.time_left || *settings.connect_timeout <= *hop_.time_left);
        if (!connected_ && connect_limit_first) {
            return fmt::format("Connecting to {} timed out after {}.", hop_.origin, seconds_text(*settings.connect_timeout));
        }
        if (hop_.overall_limit) {
            // Names the limit of the whole request, not time_left, which is just the share this
            // hop had.
            return fmt::format("The request to {} took longer than {}.", hop_.origin, seconds_text(*hop_.overall_limit));
        }
    }
    const char* reason = error_buffer_[0] != '\0' ? error_buffer_ : curl().easy_strerror(code);
    return fmt::format("Request to {} failed: {}", hop_.origin, reason);
}

// libcurl ends the transfer when the returned count differs from the length it passed in, so 0
// signals a refusal.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    const std::size_t length = size * count;
    return static_cast<Transfer*>(user)->header_line(std::string_view(data, length)) ? length : 0;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    const std::size_t length = size * count;
    return static_cast<Transfer*>(user)->body_chunk(std::string_view(data, length)) ? length : 0;
}

// The sense is reversed from tick: any non-zero value aborts. Download counts are ignored because
// body_chunk already sees those bytes.
int on_tick(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
    return static_cast<Transfer*>(user)->tick(uploaded) ? 0 : 1;
}

int on_connected(void* user, char*, char*, int, int) {
    static_cast<Transfer*>(user)->connected();
    return CURL_PREREQFUNC_OK;
}

CURLcode on_ssl_context(CURL*, void* ssl_context, void* user) {
    // The code merely makes the handshake fail; the user sees the reason that trust_extra_ca
    // stored.
    return static_cast<Transfer*>(user)->trust_extra_ca(ssl_context) ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

void apply_method(CURL* handle, const Request& request) {
    if (request.method == "HEAD") {
        // Sending HEAD as a custom method would leave libcurl waiting for a body that never comes.
        curl().easy_setopt(handle, CURLOPT_NOBODY, 1L);
        return;
    }
    if (request.method == "GET" && request.body.empty()) {
        curl().easy_setopt(handle, CURLOPT_HTTPGET, 1L);
        return;
    }
    curl().easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    const auto& m = request.method;
    // These methods get a body of size 0 even when it is empty, so that a Content-Length of 0 is
    // sent. A DELETE without a body gets just its method name.
    if (!request.body.empty() || m == "POST" || m == "PUT" || m == "PATCH") {
        // The explicit size lets the body contain zero bytes, where libcurl would otherwise stop
        // at the first one. The body itself is not copied.
        curl().easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl().easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
    }
}

void collect_headers(StringList& list, const Request& request, const ClientSettings& settings) {
    const auto& headers = request.headers;
    // libcurl's own notation: "X-Flag;" sends the header with an empty value, whereas "X-Flag:"
    // would remove it.
    for (const auto& [name, value] : headers) list.add(value.empty() ? name + ";" : name + ": " + value);
    if (!settings.user_agent.empty() && !headers.contains("user-agent")) list.add("User-Agent: " + settings.user_agent);
    // Switch off the headers libcurl would add by itself: the client has no default headers.
    if (!headers.contains("accept")) list.add("Accept:");
    // Without this, libcurl may announce a large body with "Expect: 100-continue" and pause for
    // the answer before sending it.
    if (!headers.contains("expect")) list.add("Expect:");
    // libcurl would otherwise label a body set through POSTFIELDS as form data.
    if (!headers.contains("content-type")) list.add("Content-Type:");
}

void apply_limits(CURL* handle, const Hop& hop) {
    const auto& settings = hop.settings;
    curl().easy_setopt(handle, CURLOPT_TCP_NODELAY, settings.tcp_nodelay ? 1L : 0L);
    // "*" matches every host and so bypasses any proxy; null leaves the choice to the
    // environment's no_proxy.
    curl().easy_setopt(handle, CURLOPT_NOPROXY, settings.ignore_proxy ? "*" : nullptr);
    if (settings.receive_buffer_bytes) curl().easy_setopt(handle, CURLOPT_BUFFERSIZE, *settings.receive_buffer_bytes);
    if (settings.connect_timeout) {
        curl().easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connect_timeout->count()));
    }
    if (hop.time_left) {
        // Zero means no limit to libcurl, so a hop with nothing left gets 1 ms and times out
        // rather than running unbounded.
        curl().easy_setopt(handle, CURLOPT_TIMEOUT_MS, std::max(1L, static_cast<long>(hop.time_left->count())));
    }
}

void apply_callbacks(CURL* handle, Transfer& transfer) {
    curl().easy_setopt(handle, CURLOPT_HEADERFUNCTION, &on_header);
    curl().easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    curl().easy_setopt(handle, CURLOPT_WRITEFUNCTION, &on_body);
    curl().easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    // Progress calls are off by default; without this line on_tick would not run, and neither
    // cancellation nor the read limit would work on a silent connection.
    curl().easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl().easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &on_tick);
    curl().easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    curl().easy_setopt(handle, CURLOPT_PREREQFUNCTION, &on_connected);
    curl().easy_setopt(handle, CURLOPT_PREREQDATA, &transfer);
}

// "name:port" of the host map: the name and the port its 443 goes to. A bare name (IPv6 in
// brackets included) gives nothing.
std::optional<std::pair<std::string_view, std::string_view>> mapped_https_port(std::string_view entry) {
    const auto colon = entry.rfind(':');
    // "a.test:8443" splits into "a.test" and "8443". In "[::1]" the last colon still has the
    // bracket after it, so it is part of the address and not a port separator.
    if (colon == std::string_view::npos || entry.find(']', colon) != std::string_view::npos) return std::nullopt;
    return std::pair{entry.substr(0, colon), entry.substr(colon + 1)};
}

void apply_test_routes(CURL* handle, Transfer& transfer, StringList& connect_to, const Endpoints& endpoints) {
    if (!endpoints.extra_ca_file.empty()) {
        curl().easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, &on_ssl_context);
        curl().easy_setopt(handle, CURLOPT_SSL_CTX_DATA, &transfer);
        // A cached trust store would carry the extra certificates into later transfers.
        curl().easy_setopt(handle, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    }
    // libcurl takes the first entry that matches, so the port-443 ones go first.
    for (const auto& entry : endpoints.host_map) {
        if (auto mapped = mapped_https_port(entry)) {
            connect_to.add(fmt::format("{}:443:127.0.0.1:{}", mapped->first, mapped->second));
        }
    }
    for (const auto& entry : endpoints.host_map) {
        if (!mapped_https_port(entry)) connect_to.add(entry + "::127.0.0.1:");
    }
    if (connect_to.get() != nullptr) curl().easy_setopt(handle, CURLOPT_CONNECT_TO, connect_to.get());
}

}  // namespace

std::string seconds_text(std::chrono::milliseconds duration) {
    // The g format drops trailing zeros: 1500 ms gives "1.5 s" and 2000 ms gives "2 s".
    return fmt::format("{:g} s", static_cast<double>(duration.count()) / 1000.0);
}

Result<Response> perform(CURL* handle, const Hop& hop, const BodyControl& body) {
    Transfer transfer(hop, body);
    StringList headers;
    StringList connect_to;
    // Clears the options of the handle's previous transfer but keeps its open connection, which is
    // the point of pooling handles.
    curl().easy_reset(handle);
    curl().easy_setopt(handle, CURLOPT_URL, hop.request.url.c_str());
    curl().easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for time-outs, which a program with several threads cannot
    // allow.
    curl().easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl().easy_setopt(handle, CURLOPT_MAXCONNECTS, 1L);  // the pool counts one connection per handle
    curl().easy_setopt(handle, CURLOPT_ERRORBUFFER, transfer.error_buffer());
    // Bodies arrive as sent, still compressed if they were, so the received count stays comparable
    // with Content-Length and the size limit.
    curl().easy_setopt(handle, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    apply_method(handle, hop.request);
    collect_headers(headers, hop.request, hop.settings);
    curl().easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    apply_limits(handle, hop);
    apply_callbacks(handle, transfer);
    apply_test_routes(handle, transfer, connect_to, hop.endpoints);

    const CURLcode code = curl().easy_perform(handle);
    // An error status such as 404 is no failure here: it comes back as a Response.
    if (code != CURLE_OK) return fail(transfer.describe_failure(code));
    long status = 0;
    curl().easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    return transfer.take_response(status);
}

}  // namespace ruvo::core::http::detail

namespace ruvo::core::http {

// Recognises the default text only. A caller's own too_large_text is normally not matched, so such
// a caller must tell the case by its own wording.
bool is_body_too_large_error(std::string_view error) {
    return error.starts_with("The response from ") && error.ends_with(" bytes.") &&
           error.find(detail::too_large_marker) != std::string_view::npos;
}

}  // namespace ruvo::core::http
