/*
 * Runs HTTP requests through pooled libcurl handles, following redirects itself one hop at a time.
 * Both public calls, for a response in memory and for a download to a file, pack their options
 * into a body control and hand it to one shared loop, which checks the request, fixes the time
 * budget and performs hops until a response is final. A download wraps that loop: its file sink is
 * opened first, and the digest check, the caller's verification and the commit come after, in that
 * order. Copies of a client share settings and pool through one pointer.
 */
#include "core/http/client.hpp"

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/digest.hpp"
#include "core/http/detail/file_sink.hpp"
#include "core/http/detail/handle_pool.hpp"
#include "core/http/detail/redirect.hpp"
#include "core/http/detail/transfer.hpp"
#include "core/http/endpoints.hpp"
#include "core/http/url.hpp"

namespace ruvo::core::http {
namespace {

using Clock = std::chrono::steady_clock;

// Tests for the token characters HTTP allows in methods and header names. The ranges are spelled
// out so that the locale plays no part, and empty text is refused.
bool is_token(std::string_view text) {
    static constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
    return !text.empty() && std::ranges::all_of(text, [](char c) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        return alnum || extra.find(c) != std::string_view::npos;
    });
}

// Everything wrong with a request that can be seen before any I/O.
Result<void> check_request(const Request& request) {
    if (!is_token(request.method)) return fail(fmt::format("Invalid HTTP method \"{}\".", request.method));
    if (auto url = parse_http_url(request.url); !url) return fail(url.error());
    for (const auto& [name, value] : request.headers) {
        if (!is_token(name)) return fail(fmt::format("Invalid header name \"{}\".", name));
        // The length 3 is given because the text contains a NUL, at which a view built from the
        // bare literal would stop. A line break inside a value would end the header early and
        // start another.
        if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
            return fail(fmt::format("Invalid value of the header \"{}\".", name));
        }
    }
    return {};
}

}  // namespace

struct HttpClient::Impl {
    explicit Impl(ClientSettings chosen) : settings(std::move(chosen)), pool(settings.max_idle_per_host) {}

    Result<Response> execute(const Request& request, const detail::BodyControl& body,
                             std::optional<std::chrono::milliseconds> time_limit);
    Result<Response> perform_hop(const Request& request, const detail::BodyControl& body, const Endpoints& routes,
                                 std::optional<std::chrono::milliseconds> overall_limit, Clock::time_point started);

    // Must stay declared before the pool: members are initialised in this order, and the pool's
    // size is read from the settings after they have been moved in.
    ClientSettings settings;
    detail::HandlePool pool;
};

// Performs one request without following anything. The URL is parsed anew because after a redirect
// the origin, and with it the shelf of idle connections, may differ.
Result<Response> HttpClient::Impl::perform_hop(const Request& request, const detail::BodyControl& body,
                                               const Endpoints& routes,
                                               std::optional<std::chrono::milliseconds> overall_limit,
                                               Clock::time_point started) {
    auto url = parse_http_url(request.url);
    if (!url) return fail(url.error());
    detail::Hop hop{.request = request,
                    .origin = url->origin(),
                    .settings = settings,
                    .endpoints = routes,
                    .overall_limit = overall_limit};
    if (overall_limit) {
        // Each hop gets only what remains of the whole budget. With a limit of 180 s and a hop
        // starting 170 s in, 10 s are left; at zero or below, the request fails before a handle is
        // taken.
        const auto left = *overall_limit - std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
        if (left <= std::chrono::milliseconds::zero()) {
            return fail(fmt::format("The request to {} took longer than {}.", hop.origin,
                                    detail::seconds_text(*overall_limit)));
        }
        hop.time_left = left;
    }
    // The lease gives the handle back when this function returns, whether or not the transfer
    // succeeded.
    auto handle = pool.lease(hop.origin);
    if (!handle) return fail(handle.error());
    return detail::perform(handle->get(), hop, body);
}

// The shorter of the client's overall time-out and the request's own limit.
std::optional<std::chrono::milliseconds> shorter_limit(std::optional<std::chrono::milliseconds> client_limit,
                                                       std::optional<std::chrono::milliseconds> request_limit) {
    // With both limits absent the result is none, meaning unlimited; 180 s and 30 s give 30 s.
    if (!client_limit) return request_limit;
    if (!request_limit) return client_limit;
    return std::min(*client_limit, *request_limit);
}

Result<Response> HttpClient::Impl::execute(const Request& request, const detail::BodyControl& body,
                                           std::optional<std::chrono::milliseconds> time_limit) {
    if (auto valid = check_request(request); !valid) return fail(valid.error());
    const auto started = Clock::now();
    // Read once, so that all hops of a request use the same endpoints.
    const auto routes = endpoints();
    const auto overall_limit = shorter_limit(settings.overall_timeout, time_limit);
    Request current = request;
    // libcurl gets the URL as it was read here, so the host checked is the host reached.
    current.url = parse_http_url(request.url)->href;
    // Counts redirects already followed. With a limit of 10, ten are followed and an eleventh
    // redirect response is the error; with 0 the first one already is. No limit set means that
    // redirects are returned, not followed endlessly.
    for (int followed = 0;; ++followed) {
        auto response = perform_hop(current, body, routes, overall_limit, started);
        if (!response || !settings.follow_redirects || body.hand_back_redirects ||
            !detail::is_followable_redirect(*response)) {
            return response;
        }
        if (followed == *settings.follow_redirects) {
            return fail(fmt::format("Too many redirects: more than {} in a row.", followed));
        }
        // Built from the current hop rather than the original request, so changes made by earlier
        // redirects carry over.
        auto next = detail::redirected_request(current, *response);
        if (!next) return fail(next.error());
        // Both tests are needed: send always passes a pointer, even to an empty function, while
        // download passes none.
        if (body.check_redirect != nullptr && *body.check_redirect) {
            if (auto allowed = (*body.check_redirect)(next->url); !allowed) return fail(allowed.error());
        }
        current = std::move(*next);
    }
}

// Does not touch libcurl, so it cannot report a library that fails to load; the first lease from
// the pool does.
HttpClient::HttpClient(ClientSettings settings) : impl_(std::make_shared<Impl>(std::move(settings))) {}

Result<HttpClient> HttpClient::create(ClientSettings settings) {
    if (auto ready = detail::curl_ready(); !ready) return fail(ready.error());
    return HttpClient(std::move(settings));
}

const ClientSettings& HttpClient::settings() const { return impl_->settings; }

Result<Response> HttpClient::send(const Request& request, const TransferOptions& options) const {
    // Holds pointers into the caller's options. That works because the transfer is finished when
    // execute returns, so the options outlive their use.
    const detail::BodyControl body{.max_bytes = options.max_bytes,
                                   .progress = &options.progress,
                                   .cancel = options.cancel,
                                   .on_head = &options.on_head,
                                   .check_redirect = &options.check_redirect,
                                   .hand_back_redirects = options.hand_back_redirects,
                                   .too_large_text = options.too_large_text,
                                   .sink = &options.body_sink,
                                   .read_timeout = options.read_timeout,
                                   .read_timeout_text = options.read_timeout_text};
    return impl_->execute(request, body, options.time_limit);
}

Result<DownloadResult> HttpClient::download(const Request& request, const DownloadOptions& options) const {
    // Checked here as well as in execute, so that a malformed request fails before a temporary
    // file is created.
    if (auto valid = check_request(request); !valid) return fail(valid.error());
    std::optional<Digest> digest;
    if (!options.digest_algorithm.empty() || !options.expected_digest.empty()) {
        auto created = Digest::create(options.digest_algorithm);
        if (!created) return fail(created.error());
        digest = std::move(*created);
    }
    // The sink owns the temporary file and the digest from here on. Every return before the commit
    // destroys it, which removes the temporary and leaves the target as it was.
    auto file = detail::FileSink::open(options.target, options.temporary, std::move(digest));
    if (!file) return fail(file.error());
    const detail::BodyControl body{.max_bytes = options.max_bytes,
                                   .progress = &options.progress,
                                   .cancel = options.cancel,
                                   .cancel_also = options.cancel_also,
                                   .file = &*file,
                                   .on_file_response = &options.on_response,
                                   .hand_back_redirects = options.hand_back_redirects,
                                   .too_large_text = options.too_large_text};
    auto response = impl_->execute(request, body, options.time_limit);
    if (!response) return fail(response.error());
    DownloadResult result{.response = std::move(*response)};
    if (!result.response.is_success()) return result;  // the sink removes its file
    result.size = file->size();
    // Finishes the digest, which can be done once only, so the text is kept in the result for the
    // comparison, the verifier and the caller. It is empty when no algorithm was chosen.
    result.digest = file->finish_digest();
    if (!options.expected_digest.empty() && !digest_matches(result.digest, options.expected_digest)) {
        return fail(std::string(checksum_mismatch_text));
    }
    if (options.verify) {
        if (auto verified = options.verify(result); !verified) return fail(verified.error());
    }
    // Last on purpose: the rename replaces the target, and after it a failed check could no longer
    // bring the old file back.
    if (auto committed = file->commit(options.sync_to_disk); !committed) return fail(committed.error());
    return result;
}

Result<void> create_download_temporary(const std::filesystem::path& temporary) {
    // Without O_EXCL an existing file is accepted and emptied, and O_NOFOLLOW makes a link fail.
    // The download later opens the same path again in the same tolerant way.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return os_error();
    ::close(fd);
    return {};
}

}  // namespace ruvo::core::http
