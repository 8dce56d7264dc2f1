#pragma once
// The two custom schemes of the desktop backend: "ruvo" serves the app origin
// (ruvo://localhost/…) and takes command calls (POST ruvo://localhost/__ruvo/ipc/<name>);
// "asset" serves the files of the asset scope (asset://localhost/<path>).

#include <functional>
#include <string>

#include <webkit2/webkit2.h>

#include "shell/detail/backend.hpp"

namespace ruvo::shell::desktop {

inline constexpr const char* app_scheme = "ruvo";
inline constexpr const char* app_origin = "ruvo://localhost";
inline constexpr std::string_view app_page_prefix = "ruvo://localhost/";
inline constexpr const char* ipc_path = "/__ruvo/ipc/";
inline constexpr const char* files_base = "asset://localhost/";

void register_schemes(WebKitWebContext* context, detail::BackendHost& host);

// Whether the view shows a page of the app origin, by the engine's own address of it.
bool shows_app_page(WebKitWebView* view);

}  // namespace ruvo::shell::desktop
