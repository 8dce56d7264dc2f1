#pragma once
// The server overview: a second window at the app's "server-overview" page. One at a time: an
// opening while one exists brings that one forward.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "server/state/overview_placement.hpp"

namespace ruvo::server {

inline constexpr std::string_view overview_window_label = "server-overview";
inline constexpr std::string_view overview_window_url = "overview.html";

// "RUVO is closing." once a shutdown began; checked again just before the new window shows.
using ClosingCheck = std::function<Result<void>()>;

// Restores, shows and (with `focus`) focuses the open window; its size and place stay.
Result<void> bring_overview_forward(core::WindowHandle& window, bool focus);

// Creates the window for the server called `server_name`, placed on a monitor beside the main
// window's, and shows it; a window that cannot be placed or shown is closed again.
Result<void> create_overview_window(core::AppHandle& app, std::string_view server_name, bool focus,
                                    const ClosingCheck& closing);

// Sizes and moves the new window (with a placement), then shows and focuses it.
Result<void> place_overview_window(const std::optional<OverviewPlacement>& placement, core::WindowHandle& window,
                                   bool focus, const ClosingCheck& closing);

}  // namespace ruvo::server
