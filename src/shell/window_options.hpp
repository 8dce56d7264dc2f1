#pragma once
// What the shell needs to know to open one window. The application configuration's richer
// window records are mapped onto this by the caller.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_handle.hpp"

namespace ruvo::shell {

struct WindowOptions {
    std::string label = "main";
    std::string title = "RUVO";
    // An app path ("index.html?server-overview=1") served from the asset source, or an
    // absolute http/https address shown as a foreign page.
    std::string url = "index.html";
    double width = 800;
    double height = 600;
    std::optional<double> min_width;
    std::optional<double> min_height;
    bool resizable = true;
    bool maximizable = true;
    bool decorations = true;
    bool transparent = false;
    bool visible = true;
    bool center = false;
    bool focus = true;
    bool always_on_top = false;
    // A private browsing store that keeps nothing after the window closes.
    bool incognito = false;
    // A window with its own handler shows outside pages: the handler is asked before every
    // navigation (the first, server redirects, app addresses) and false drops it; the window
    // gets no command bridge, no app or asset schemes, and nothing goes to the opener. Without
    // one, only addresses on the app origin load in the window, and http/https ones go to the
    // opener.
    std::function<bool(std::string_view url)> on_navigation;
    // The window's own event handler: its close request once the close goes ahead, then its end.
    std::function<void(core::WindowEventKind)> on_event;
    // A window of outside pages: a page that could not be loaded, with the engine's reason.
    std::function<void(std::string_view reason)> on_load_failed;
};

// Window labels are limited to letters, digits and "-/:_", so a label never holds a wildcard.
bool is_valid_window_label(std::string_view label);

// Whether the address is an absolute http or https URL rather than an app path.
bool is_external_url(std::string_view url);

}  // namespace ruvo::shell
