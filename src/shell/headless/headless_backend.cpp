// The headless backend: the same asset and command handling as the desktop, over HTTP on
// 127.0.0.1. A window is a record; a browser tab becomes its page by opening the window's
// one-time address, which sets a cookie that binds the tab to the window. A window of outside
// pages is shown by a driving browser instead (window_driver.hpp).

#include <cstdio>
#include <future>
#include <map>
#include <mutex>

#include <fmt/format.h>

#include "core/random.hpp"
#include "shell/detail/backend.hpp"
#include "shell/detail/file_response.hpp"
#include "shell/detail/task_queue.hpp"
#include "shell/detail/url_text.hpp"
#include "shell/headless/http_server.hpp"
#include "shell/headless/watched_windows.hpp"
#include "shell/headless/window_driver.hpp"

namespace ruvo::shell::detail {
namespace {

namespace bhttp = boost::beast::http;
using headless::HttpRequest;
using headless::HttpResponse;
using headless::Reply;
using headless::text_response;

// What follows this prefix in the path is the percent-encoded command name.
constexpr std::string_view ipc_prefix = "/__ruvo/ipc/";
constexpr std::string_view files_prefix = "/__ruvo/asset/";
constexpr std::string_view open_prefix = "/__ruvo/open/";

// A missing header and an empty one both give an empty string, so callers cannot tell them apart.
std::string field(const HttpRequest& request, std::string_view name) {
    const auto found = request.find(boost::beast::string_view(name.data(), name.size()));
    return found == request.end() ? std::string() : std::string(found->value());
}

// Walks the header piece by piece: in "a=1; name=xy" the first piece does not match, the second
// loses its leading space and gives "xy". The first match wins, and no match gives an empty
// string.
std::string cookie_value(const HttpRequest& request, std::string_view name) {
    const auto header = field(request, "Cookie");
    std::string_view rest = header;
    while (!rest.empty()) {
        const auto end = rest.find(';');
        auto piece = rest.substr(0, end);
        while (piece.starts_with(' ')) piece.remove_prefix(1);
        // The "=" must follow directly, otherwise a name ending in port 808 would also match the
        // cookie of port 8080.
        if (piece.starts_with(name) && piece.size() > name.size() && piece[name.size()] == '=') {
            return std::string(piece.substr(name.size() + 1));
        }
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return {};
}

class HeadlessBackend;

// What a window's one-time address opens.
struct Ticket {
    std::uint64_t window = 0;
    std::string label;
    std::string url;
    // Decides which handshake the ticket leads to: open_watched with a secret in a header, or a
    // session cookie.
    bool watched = false;  // shown by a driving browser
};

// A window without a screen: the setters just change the record that state() returns, and
// centering or dragging has nothing to act on. Its destructor calls back into the owner, so the
// backend must outlive its windows.
class VirtualWindow : public BackendWindow {
public:
    VirtualWindow(HeadlessBackend& owner, std::uint64_t id, WindowOptions window_options);
    ~VirtualWindow() override;
    void show() override { state_.visible = true; }
    void hide() override { state_.visible = false; }
    void minimize() override { state_.minimized = true; }
    void unminimize() override { state_.minimized = false; }
    void focus() override { state_.focused = true; }
    void toggle_maximize() override { state_.maximized = !state_.maximized; }
    void center() override {}
    void start_dragging() override {}
    void set_title(const std::string& title) override { state_.title = title; }
    WindowState state() const override { return state_; }
    Result<std::string> page_address() override;

private:
    HeadlessBackend& owner_;
    std::uint64_t id_;
    // Kept for the window's whole life, because page_address needs the label and the address again
    // for each ticket.
    WindowOptions options_;
    WindowState state_;
};

// Work happens on two sides: the main thread runs the task queue and opens windows, while the HTTP
// server calls handle for requests. Tickets and sessions are used by both and stay behind mutex_.
// Calls go on to the host, and their outcomes come back as HTTP answers.
class HeadlessBackend : public Backend {
public:
    HeadlessBackend(BackendHost& host, const ShellConfig& config) : host_(host), config_(config) {}

    Result<void> start() {
        auto server = headless::HttpServer::start([this](const HttpRequest& request) { return handle(request); });
        if (!server) return fail(server.error());
        server_ = std::move(*server);
        // The port is known only once the server has started, so origin and cookie name are built
        // from it here.
        origin_ = fmt::format("http://127.0.0.1:{}", server_->port());
        cookie_name_ = fmt::format("ruvo_window_{}", server_->port());
        return {};
    }
    ~HeadlessBackend() override {
        // Wakes the event streams blocked in wait, which then end at once instead of after their
        // timeout of up to 15 seconds.
        host_.pages().close_all();
        // Stopped while the pointer is still good: a call or stream thread asks it meanwhile
        // whether it is stopping (reset() would clear the pointer first).
        if (server_) server_->stop();
        server_.reset();
    }

    void post(std::function<void()> task) override { tasks_.post(std::move(task)); }
    void run_loop() override { tasks_.run(); }
    void quit_loop() override { tasks_.quit(); }
    std::string app_origin() const override { return origin_; }

    Result<std::unique_ptr<BackendWindow>> open_window(const WindowOptions& window_options) override {
        const auto id = ++last_window_id_;
        // A window with a navigation callback is one a driving browser shows. It is registered
        // before its address is issued, because opening that address looks the window up by this
        // id.
        if (window_options.on_navigation) {
            watched_.add(id, window_options.label, window_options.on_navigation, window_options.on_load_failed);
        }
        auto window = std::make_unique<VirtualWindow>(*this, id, window_options);
        auto address = window->page_address();
        // On failure the window is destroyed on return, and its destructor undoes the registration
        // through forget.
        if (!address) return fail(address.error());
        // Harnesses read the addresses from standard output.
        fmt::print("RUVO_SHELL window {} {}\n", window_options.label, *address);
        // Standard output to a pipe is normally buffered in full, so without the flush a reader
        // could wait for the line indefinitely.
        std::fflush(stdout);
        return window;
    }

    // Adds a ticket and leaves earlier ones alone: an unopened address stays valid until it is
    // used or its window goes.
    std::string issue_ticket(std::uint64_t window, const WindowOptions& window_options) {
        auto ticket = core::random_hex_token();
        std::lock_guard lock(mutex_);
        tickets_[ticket] = {window, window_options.label, window_options.url, static_cast<bool>(window_options.on_navigation)};
        return ticket;
    }

    // Main thread, as the window goes.
    void forget(std::uint64_t window, const std::string& label) {
        {
            std::lock_guard lock(mutex_);
            // Tickets are matched by window id, sessions by label. After this an unopened address
            // gives 404, and a tab still holding the cookie gets 403.
            std::erase_if(tickets_, [&](const auto& entry) { return entry.second.window == window; });
            std::erase_if(sessions_, [&](const auto& entry) { return entry.second == label; });
        }
        watched_.remove(window);
        // Harnesses close the window's tab on this line (or on the driver protocol's state).
        fmt::print("RUVO_SHELL closed {}\n", label);
        std::fflush(stdout);
    }

private:
    Reply handle(const HttpRequest& request);
    Reply open_ticket(std::string_view ticket);
    Reply open_watched(const Ticket& ticket);
    headless::WindowDriverHost driver_host();
    Reply serve_bridge(const HttpRequest& request, const std::string& window);
    Reply stream_events(const HttpRequest& request);
    Reply receive_call(const HttpRequest& request);
    Reply serve_asset(const HttpRequest& request);
    Reply preflight(const HttpRequest& request);
    void allow_cross_origin(const HttpRequest& request, HttpResponse& response) const;

    BackendHost& host_;
    // Held by reference like host_, so both must outlive the backend.
    const ShellConfig& config_;
    std::unique_ptr<headless::HttpServer> server_;
    TaskQueue tasks_;
    std::string origin_;
    std::string cookie_name_;
    // Guards tickets_ and sessions_.
    std::mutex mutex_;
    std::map<std::string, Ticket, std::less<>> tickets_;        // one-time ticket → window
    std::map<std::string, std::string, std::less<>> sessions_;  // cookie secret → window label
    headless::WatchedWindows watched_;
    std::uint64_t last_window_id_ = 0;  // main thread
};

// A window created hidden does not start focused, even if its options ask for focus.
VirtualWindow::VirtualWindow(HeadlessBackend& owner, std::uint64_t id, WindowOptions window_options)
    : owner_(owner), id_(id), options_(std::move(window_options)) {
    state_.title = options_.title;
    state_.visible = options_.visible;
    state_.focused = options_.visible && options_.focus;
}

VirtualWindow::~VirtualWindow() { owner_.forget(id_, options_.label); }

// Each call issues a new ticket, so an address that has been used cannot be had again from here,
// but a fresh one can.
Result<std::string> VirtualWindow::page_address() {
    return fmt::format("{}{}{}", owner_.app_origin(), open_prefix, owner_.issue_ticket(id_, options_));
}

// The order of the checks matters. Tickets and the driver come before the session lookup, since
// neither relies on the cookie; everything after the 403 needs a session. What no prefix claims
// goes to the program's assets.
Reply HeadlessBackend::handle(const HttpRequest& request) {
    // A page from a name that merely resolves here (DNS rebinding) is no page of ours.
    if (field(request, "Host") != origin_.substr(std::string_view("http://").size())) {
        return {text_response(421, "text/plain", "wrong host"), {}};
    }
    const std::string_view target(request.target().data(), request.target().size());
    const auto path = without_query(target);
    if (path.starts_with(open_prefix)) return open_ticket(path.substr(open_prefix.size()));
    if (path.starts_with(headless::window_driver_prefix)) return headless::answer_window_driver(request, path, driver_host());
    // Stays empty when the cookie is missing or its secret is unknown, which the 403 below relies
    // on.
    std::string window;
    {
        std::lock_guard lock(mutex_);
        const auto found = sessions_.find(cookie_value(request, cookie_name_));
        if (found != sessions_.end()) window = found->second;
    }
    // Must come before the session check: browsers send preflights without cookies, so they would
    // otherwise all end in 403.
    if (request.method() == bhttp::verb::options) return preflight(request);
    if (window.empty()) return {text_response(403, "text/plain", "no window session"), {}};
    if (path == "/__ruvo/bridge.js") return serve_bridge(request, window);
    if (path == "/__ruvo/events") return stream_events(request);
    if (path.starts_with(ipc_prefix) && request.method() == bhttp::verb::post) return receive_call(request);
    // A POST outside the call prefix ends here with 405, whereas a GET on that prefix passes and
    // is looked up as an asset.
    if (request.method() != bhttp::verb::get && request.method() != bhttp::verb::head) {
        return {text_response(405, "text/plain", "method not allowed"), {}};
    }
    if (path.starts_with(files_prefix)) {
        // The slashes of the absolute path are encoded as well: "%2Ftmp%2Fa.png" becomes
        // "/tmp/a.png".
        const auto file = percent_decode(path.substr(files_prefix.size()));
        auto answer = answer_file_request(host_.asset_scope(), file, field(request, "Range"));
        // 11 is how Beast writes HTTP version 1.1.
        HttpResponse response{static_cast<bhttp::status>(answer.status), 11};
        for (const auto& [name, value] : answer.headers) response.set(name, value);
        response.body() = std::move(answer.body);
        return {std::move(response), {}};
    }
    return serve_asset(request);
}

Reply HeadlessBackend::open_ticket(std::string_view ticket) {
    Ticket opened;
    {
        std::lock_guard lock(mutex_);
        const auto found = tickets_.find(ticket);
        if (found == tickets_.end()) return {text_response(404, "text/plain", "unknown or used address"), {}};
        // Taken and erased under one lock, so of two tabs opening the same address at once just
        // one gets in and the other sees 404.
        opened = std::move(found->second);
        tickets_.erase(found);
    }
    if (opened.watched) return open_watched(opened);
    // A fresh secret and not the ticket, because the ticket has been printed to standard output as
    // part of the address.
    const auto secret = core::random_hex_token();
    {
        std::lock_guard lock(mutex_);
        // Opening a further address of the same window adds a session and leaves existing tabs
        // bound.
        sessions_[secret] = opened.label;
    }
    auto response = text_response(302, "text/plain", "");
    // HttpOnly hides the secret from page scripts, and SameSite=Strict keeps the browser from
    // attaching it to requests that other sites start.
    response.set(bhttp::field::set_cookie, fmt::format("{}={}; Path=/; HttpOnly; SameSite=Strict", cookie_name_, secret));
    response.set(bhttp::field::location, is_external_url(opened.url) ? opened.url : app_page_url("", opened.url));
    return {std::move(response), {}};
}

// The driver's handshake: no cookie, so a page in the driving browser holds nothing of ours.
Reply HeadlessBackend::open_watched(const Ticket& ticket) {
    const auto secret = watched_.open_session(ticket.window);
    // An empty secret means no session was opened; the driver gets the same answer as for a used
    // ticket.
    if (secret.empty()) return {text_response(404, "text/plain", "unknown or used address"), {}};
    auto response = text_response(302, "text/plain", "");
    response.set(headless::window_secret_header, secret);
    // The redirect carries the secret in a header, so no cache may keep it.
    response.set(bhttp::field::cache_control, "no-store");
    response.set(bhttp::field::location, is_external_url(ticket.url) ? ticket.url : app_page_url(origin_, ticket.url));
    return {std::move(response), {}};
}

// Made anew for each driver request. The closures capture this and must not be kept beyond the
// backend's life; work for the main thread goes through the task queue and not directly from the
// request.
headless::WindowDriverHost HeadlessBackend::driver_host() {
    return {.windows = watched_,
            .post_to_main = [this](std::function<void()> task) { tasks_.post(std::move(task)); },
            .close_requested = [this](const std::string& label) { host_.close_requested(label); },
            .stopping = [this] { return server_->stopping(); }};
}

// Each load of the script opens a new page with its own key, so a reloaded tab starts without its
// old subscriptions. The key reaches the page inside the script text and the events address.
Reply HeadlessBackend::serve_bridge(const HttpRequest& request, const std::string& window) {
    // A same-origin script element is the program's own page; anything else is foreign.
    const auto site = field(request, "Sec-Fetch-Site");
    // A request without the header counts as local; "same-site", "cross-site" and "none" do not.
    const bool local = site.empty() || site == "same-origin";
    const auto key = host_.pages().open(window, local);
    const auto script = host_.bridge_script({.invoke_key = key,
                                             .ipc_base = origin_ + std::string(ipc_prefix),
                                             .events_url = origin_ + "/__ruvo/events?key=" + key,
                                             .files_base = origin_ + std::string(files_prefix),
                                             .features = {}});
    return {text_response(200, "text/javascript", script), {}};
}

Reply HeadlessBackend::stream_events(const HttpRequest& request) {
    const std::string_view target(request.target().data(), request.target().size());
    // Takes everything after "key=" to the end, so the key must be the last parameter, as
    // serve_bridge writes it.
    const auto key_at = target.find("key=");
    const auto key = key_at == std::string_view::npos ? std::string() : std::string(target.substr(key_at + 4));
    const auto page = host_.pages().find(key);
    const auto site = field(request, "Sec-Fetch-Site");
    // Beyond a known key, the page must have been opened as local and this request must not come
    // from another origin.
    if (!page || !page->local || (!site.empty() && site != "same-origin")) {
        return {text_response(403, "text/plain", "no such page"), {}};
    }
    // No response is returned here; the function takes over the socket and writes the stream
    // itself. It captures the key by value, because the request need not live as long as the
    // stream.
    return {{}, [this, key](boost::asio::ip::tcp::socket& socket) {
                boost::system::error_code error;
                const std::string head =
                    "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
                    "Connection: close\r\n\r\n: open\n\n";
                boost::asio::write(socket, boost::asio::buffer(head), error);
                // The stream ends when a write fails, when the server is stopping, or when wait
                // reports that the page has closed.
                while (!error && !server_->stopping()) {
                    const auto messages = host_.pages().wait(key, std::chrono::seconds(15));
                    if (!messages) return;
                    // After 15 seconds without messages a comment line is sent, which event-stream
                    // clients ignore. It also brings a closed tab to light, because writing to it
                    // fails sooner or later.
                    std::string chunk = ": keep-alive\n\n";
                    if (!messages->empty()) {
                        // All waiting messages go out as one event holding a JSON array, in queue
                        // order. A raw line break inside a message would end the data line early,
                        // so messages must not contain one.
                        chunk = "data: [";
                        for (std::size_t i = 0; i < messages->size(); ++i) chunk += (i ? "," : "") + (*messages)[i];
                        chunk += "]\n\n";
                    }
                    boost::asio::write(socket, boost::asio::buffer(chunk), error);
                }
            }};
}

// Turns the POST into an IncomingCall, hands it to the host and blocks this thread until the reply
// arrives or the server stops. The outcome's kind then decides the status.
Reply HeadlessBackend::receive_call(const HttpRequest& request) {
    const std::string_view target(request.target().data(), request.target().size());
    IncomingCall call;
    call.invoke_key = field(request, "X-Ruvo-Invoke-Key");
    // "plugin%3Awindow%7Cclose" becomes "plugin:window|close", the form the router splits.
    call.command = percent_decode(without_query(target).substr(ipc_prefix.size()));
    call.origin_url = field(request, "Origin");
    // True on an exact match only; a request without an Origin header counts as not local.
    call.local_origin = call.origin_url == origin_;
    const auto type = field(request, "Content-Type");
    // Compares just the start, so "application/json; charset=utf-8" counts as JSON. All other
    // types are passed on as raw bytes.
    if (type.starts_with("application/json")) {
        call.payload = JsonArgs{request.body()};
    } else {
        call.payload = RawBody{{request.body().begin(), request.body().end()}};
    }
    for (const auto& header : request) {
        auto name = std::string(header.name_string());
        // Header names may arrive in any case, and the tests below expect lower case.
        std::ranges::transform(name, name.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
        // Commands see custom headers and the content type, nothing else. The invoke key, being an
        // "x-ruvo-" header, and the cookie with the session secret are left out.
        if ((name.starts_with("x-") && !name.starts_with("x-ruvo-")) || name == "content-type") {
            call.headers.emplace_back(std::move(name), std::string(header.value()));
        }
    }
    // Shared because std::function needs a copyable callable and a promise can only be moved. It
    // also lets a reply that comes after this function has returned still find its promise.
    auto promise = std::make_shared<std::promise<Outcome>>();
    auto future = promise->get_future();
    // May run once at most: a second set_value throws std::future_error.
    call.reply = [promise](Outcome outcome) { promise->set_value(std::move(outcome)); };
    host_.deliver_call(std::move(call));
    Outcome outcome;
    // Waits in steps of 200 ms, so a command that never answers cannot hold up the shutdown for
    // longer than one step.
    while (future.wait_for(std::chrono::milliseconds(200)) != std::future_status::ready) {
        if (server_->stopping()) return {text_response(503, "text/plain", "shutting down"), {}};
    }
    try {
        outcome = future.get();
    } catch (const std::future_error&) {
        // When the last copy of the reply is destroyed unused, the promise breaks and get()
        // throws; the call then counts as dropped and gives 204.
        outcome = {Outcome::Kind::dropped, {}};
    }
    HttpResponse response;
    switch (outcome.kind) {
        case Outcome::Kind::resolved: response = text_response(200, "application/json", outcome.text); break;
        case Outcome::Kind::rejected:
            // A rejection's text is plain and becomes a JSON string here, while the other two
            // kinds with text are sent as they are. Invalid UTF-8 is replaced, since dump would
            // throw on it by default.
            response = text_response(400, "application/json", nlohmann::json(outcome.text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
            break;
        case Outcome::Kind::rejected_json: response = text_response(400, "application/json", outcome.text); break;
        case Outcome::Kind::dropped: response = text_response(204, "text/plain", ""); break;
    }
    allow_cross_origin(request, response);
    return {std::move(response), {}};
}

// Foreign pages in a window get their refusals like any page; nothing but refusals is ever
// answered to them, so the answer may be shown to them.
void HeadlessBackend::allow_cross_origin(const HttpRequest& request, HttpResponse& response) const {
    // Requests without an Origin or from the program's own need no CORS headers.
    const auto origin = field(request, "Origin");
    if (origin.empty() || origin == origin_) return;
    // The origin is echoed because browsers do not accept "*" for requests with credentials. Vary
    // then keeps a cache from giving one origin's answer to another.
    response.set(bhttp::field::access_control_allow_origin, origin);
    response.set(bhttp::field::access_control_allow_credentials, "true");
    response.set(bhttp::field::vary, "Origin");
}

// Grants nothing by itself: the POST that follows still needs a session cookie and a matching
// invoke key.
Reply HeadlessBackend::preflight(const HttpRequest& request) {
    const std::string_view target(request.target().data(), request.target().size());
    if (!target.starts_with(ipc_prefix)) return {text_response(403, "text/plain", "no preflight here"), {}};
    auto response = text_response(204, "text/plain", "");
    allow_cross_origin(request, response);
    response.set(bhttp::field::access_control_allow_methods, "POST");
    // Repeats whatever headers the browser asks for, so custom headers of a call need no list
    // here.
    response.set(bhttp::field::access_control_allow_headers, field(request, "Access-Control-Request-Headers"));
    // 600 seconds, so the browser may reuse the answer for ten minutes.
    response.set(bhttp::field::access_control_max_age, "600");
    return {std::move(response), {}};
}

// The host gets the full address with its query, but a path without it. The path is passed on as
// it came, still percent-encoded.
Reply HeadlessBackend::serve_asset(const HttpRequest& request) {
    const std::string target(request.target().data(), request.target().size());
    auto answer = host_.serve_app_asset({.url = origin_ + target, .path = std::string(without_query(target)), .origin = origin_});
    HttpResponse response{static_cast<bhttp::status>(answer.status), 11};
    bool html = false;
    for (const auto& [name, value] : answer.headers) {
        response.set(name, value);
        if (boost::beast::iequals(name, "Content-Type") && value.starts_with("text/html")) html = true;
    }
    if (html) {
        // The bridge comes first, before any script of the page; it is a 'self' script.
        constexpr std::string_view tag = "<script src=\"/__ruvo/bridge.js\"></script>";
        // The search is literal: a head tag in capitals or with attributes is not found, and the
        // script then goes to the very start of the document. The 6 is the tag's length, so the
        // insert lands right behind it.
        const auto head = answer.body.find("<head>");
        answer.body.insert(head == std::string::npos ? 0 : head + 6, tag);
    }
    response.body() = std::move(answer.body);
    return {std::move(response), {}};
}

}  // namespace

// If start fails, the backend is destroyed on return with server_ still null, which its destructor
// has to allow for.
Result<std::unique_ptr<Backend>> make_headless_backend(BackendHost& host, const ShellConfig& config) {
    auto backend = std::make_unique<HeadlessBackend>(host, config);
    if (auto started = backend->start(); !started) return fail(started.error());
    return backend;
}

}  // namespace ruvo::shell::detail
