/*
 * Answers the requests of a browser that drives a watched window. answer_window_driver turns the
 * secret header into a window, then picks the action by path and method. Navigation, close and
 * load-failed go through on_main_thread: the calling thread posts a task and waits, and the task
 * looks the window up again, since it may be gone by then. The state request is answered directly
 * from the secret's entry.
 */
#include "shell/headless/window_driver.hpp"

#include <chrono>
#include <future>
#include <memory>
#include <optional>

namespace ruvo::shell::headless {
namespace {

namespace bhttp = boost::beast::http;

// Runs `work` on the main thread and waits for it; none when the shell ends first.
template <class Work>
auto on_main_thread(const WindowDriverHost& host, Work work) -> std::optional<decltype(work())> {
    using Value = decltype(work());
    // Held by shared_ptr because std::function needs a copyable callable and a promise can only be
    // moved. It also keeps the promise valid for a task that runs after this function gave up
    // waiting.
    auto promise = std::make_shared<std::promise<Value>>();
    auto future = promise->get_future();
    host.post_to_main([promise, work = std::move(work)]() mutable { promise->set_value(work()); });
    // Waits in slices of 200 ms, so a stopping shell is noticed even if the task never runs.
    while (future.wait_for(std::chrono::milliseconds(200)) != std::future_status::ready) {
        if (host.stopping()) return std::nullopt;
    }
    try {
        return future.get();
    } catch (const std::future_error&) {  // the loop ended with the task still queued
        return std::nullopt;
    }
}

Reply answer(unsigned status, std::string body) {
    auto response = text_response(status, "text/plain", std::move(body));
    response.set(bhttp::field::cache_control, "no-store");
    // The empty stream tells the server to write the response and keep the connection usable.
    return {std::move(response), {}};
}

Reply decide_navigation(const HttpRequest& request, const WatchedWindows::Driven& driven, const WindowDriverHost& host) {
    // Captures by value, since the task may run after the wait was abandoned. The copied host
    // still refers to the same WatchedWindows, which must outlive the task.
    const auto decision = on_main_thread(host, [host, window = driven.window, url = request.body()] {
        const auto handler = host.windows.handler(window);
        // A window that is gone yields an empty handler, hence false and "cancel".
        return handler && handler(url);
    });
    // No value means no decision was made, which is different from a decision of false.
    if (!decision) return answer(503, "shutting down");
    return answer(200, *decision ? "allow" : "cancel");
}

Reply request_close(const WatchedWindows::Driven& driven, const WindowDriverHost& host) {
    const auto done = on_main_thread(host, [host, driven] {
        // A window gone meanwhile may have left its label to a new one: ask by the window.
        if (host.windows.handler(driven.window)) host.close_requested(driven.label);
        // on_main_thread wraps the result in an optional, so the work has to return some value.
        return true;
    });
    if (!done) return answer(503, "shutting down");
    return answer(204, "");
}

Reply report_load_failure(const HttpRequest& request, const WatchedWindows::Driven& driven, const WindowDriverHost& host) {
    const auto done = on_main_thread(host, [host, window = driven.window, reason = request.body()] {
        if (const auto handler = host.windows.load_failed_handler(window)) handler(reason);
        return true;
    });
    if (!done) return answer(503, "shutting down");
    return answer(204, "");
}

}  // namespace

Reply answer_window_driver(const HttpRequest& request, std::string_view path, const WindowDriverHost& host) {
    const auto secret = request.find(boost::beast::string_view(window_secret_header.data(), window_secret_header.size()));
    const auto driven = secret == request.end() ? std::nullopt : host.windows.driven_by(std::string_view(secret->value()));
    if (!driven) return answer(403, "no window session");
    // The path must begin with the prefix; "/__ruvo/window/close" leaves "close". A path shorter
    // than the prefix would make substr throw.
    const auto action = path.substr(window_driver_prefix.size());
    const auto method = request.method();
    if (action == "navigation" && method == bhttp::verb::post) return decide_navigation(request, *driven, host);
    if (action == "close" && method == bhttp::verb::post) return request_close(*driven, host);
    if (action == "load-failed" && method == bhttp::verb::post) return report_load_failure(request, *driven, host);
    if (action == "state" && method == bhttp::verb::get) {
        return answer(200, driven->open ? "open" : "closed");
    }
    // A known action with the wrong method ends here too, such as GET on "navigation".
    return answer(404, "no such window request");
}

}  // namespace ruvo::shell::headless
