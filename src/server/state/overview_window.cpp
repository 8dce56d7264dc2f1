/*
 * Creates the overview window hidden, sizes and moves it, and only then shows it, so it does not
 * appear in one place and jump to another. The main window is needed just to ask about monitors;
 * the arithmetic is left to the placement functions. The closing check runs after the move, right
 * before showing. If a step after creation fails, the new window is closed and the failure
 * returned.
 */
#include "server/state/overview_window.hpp"

#include <fmt/format.h>

namespace ruvo::server {

namespace {

ScreenPosition position_of(const core::MonitorInfo& monitor) { return {monitor.bounds.x, monitor.bounds.y}; }

std::optional<ScreenPosition> position_of(const std::optional<core::MonitorInfo>& monitor) {
    if (!monitor) return std::nullopt;
    return position_of(*monitor);
}

// A monitor the window system could not tell counts as missing.
std::optional<core::MonitorInfo> choose_monitor(core::WindowHandle& main) {
    auto current = main.current_monitor().value_or(std::nullopt);
    auto available = main.available_monitors().value_or(std::vector<core::MonitorInfo>{});
    auto primary = main.primary_monitor().value_or(std::nullopt);
    std::vector<ScreenPosition> positions;
    // Kept in the order of `available`, because the picked index is applied to that list.
    for (const auto& monitor : available) positions.push_back(position_of(monitor));
    if (const auto index = pick_overview_monitor(positions, position_of(primary), position_of(current))) {
        return available[*index];
    }
    // Reached only with an empty list; the main window's own monitor is then tried before the
    // primary.
    if (current) return current;
    return primary;
}

}  // namespace

Result<void> bring_overview_forward(core::WindowHandle& window, bool focus) {
    // The first failing step returns at once, so focus is never requested for a window that could
    // not be shown.
    if (auto restored = window.unminimize(); !restored) return restored;
    if (auto shown = window.show(); !shown) return shown;
    if (focus) return window.set_focus();
    return {};
}

Result<void> place_overview_window(const std::optional<OverviewPlacement>& placement, core::WindowHandle& window,
                                   bool focus, const ClosingCheck& closing) {
    // Without a placement the window keeps the logical 640 by 700 it was created with, and no
    // position is set.
    if (placement) {
        if (auto sized = window.set_physical_size(placement->width, placement->height); !sized) return sized;
        if (auto moved = window.set_physical_position(placement->x, placement->y); !moved) return moved;
    }
    if (auto open = closing(); !open) return open;
    if (auto shown = window.show(); !shown) return shown;
    if (focus) return window.set_focus();
    return {};
}

Result<void> create_overview_window(core::AppHandle& app, std::string_view server_name, bool focus,
                                    const ClosingCheck& closing) {
    const auto main = app.find_window("main");
    if (!main) return fail("The RUVO main window is unavailable.");
    const auto placement = overview_placement(choose_monitor(*main));
    const auto minimum = overview_minimum_size(placement);
    auto window = app.open_app_window({.label = std::string(overview_window_label),
                                       .url = std::string(overview_window_url),
                                       .title = fmt::format("{} \u00b7 RUVO Server", server_name),
                                       .width = 640,
                                       .height = 700,
                                       .min_width = minimum.width,
                                       .min_height = minimum.height,
                                       .decorations = false,
                                       .visible = false,
                                       .focus = focus});
    if (!window) return fail(std::move(window.error()));
    // Rounded corners are a request to the Windows compositor; nothing here draws them.
    if (auto placed = place_overview_window(placement, **window, focus, closing); !placed) {
        (void)(*window)->close();
        // The result of the close is dropped so that the caller gets the failure that caused it.
        return placed;
    }
    return {};
}

}  // namespace ruvo::server
