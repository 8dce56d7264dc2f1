#pragma once
// How a driving browser acts as the web view of a watched window (one with its own navigation
// handler). Every request carries the header `X-Ruvo-Window: <secret>`; a page cannot send it
// (no preflight is answered here, and it never sees the secret), and the secret names one window.
//
//   GET  <one-time address>        302 to the window's first page, the secret in X-Ruvo-Window
//                                  (no cookie: the secret opens nothing but this protocol)
//   POST /__ruvo/window/navigation body: the address about to load; "allow" or "cancel". Ask
//                                  before every navigation, the first and each redirect's
//                                  target included; a window that is gone answers "cancel".
//   POST /__ruvo/window/close      the user closed the tab: the window's close request (204)
//   POST /__ruvo/window/load-failed body: the engine's reason; an allowed page could not be
//                                  loaded (never one the handler cancelled) (204)
//   GET  /__ruvo/window/state      "open", or "closed" once the window is gone (the backend
//                                  also prints "RUVO_SHELL closed <label>"); close the tab then
//
// The handler and the close request run on the shell's main thread, as a web view's would.

#include <functional>
#include <string>
#include <string_view>

#include "shell/headless/http_server.hpp"
#include "shell/headless/watched_windows.hpp"

namespace ruvo::shell::headless {

inline constexpr std::string_view window_driver_prefix = "/__ruvo/window/";
inline constexpr std::string_view window_secret_header = "X-Ruvo-Window";

struct WindowDriverHost {
    WatchedWindows& windows;
    std::function<void(std::function<void()>)> post_to_main;
    std::function<void(const std::string& label)> close_requested;  // main thread
    std::function<bool()> stopping;
};

// `path` is the request's path without its query.
Reply answer_window_driver(const HttpRequest& request, std::string_view path, const WindowDriverHost& host);

}  // namespace ruvo::shell::headless
