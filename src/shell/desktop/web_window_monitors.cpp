// Monitors as GDK reports them. GDK speaks in application pixels (logical pixels times the
// monitor's whole-number scale); the launcher's callers speak in physical pixels.

#include <algorithm>
#include <cmath>

#include "shell/desktop/web_window.hpp"

namespace ruvo::shell::desktop {
namespace {

// At scale 2, a 1920 by 1080 rectangle at (1920, 0) becomes 3840 by 2160 at (3840, 0). Negative
// sizes are raised to 0 because the cast to unsigned would turn them into huge numbers; positions
// stay signed.
core::ScreenRect physical_rect(const GdkRectangle& logical, int scale) {
    return {.x = logical.x * scale,
            .y = logical.y * scale,
            .width = static_cast<std::uint32_t>(std::max(logical.width, 0) * scale),
            .height = static_cast<std::uint32_t>(std::max(logical.height, 0) * scale)};
}

core::MonitorInfo monitor_info(GdkMonitor* monitor) {
    // A scale of at least 1 keeps the rectangles from collapsing to zero.
    const int scale = std::max(gdk_monitor_get_scale_factor(monitor), 1);
    GdkRectangle geometry{};
    GdkRectangle work{};
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &work);
    // GDK may know no model; the name is then empty.
    const char* model = gdk_monitor_get_model(monitor);
    return {.name = model ? model : "",
            .bounds = physical_rect(geometry, scale),
            .work_area = physical_rect(work, scale),
            .scale = static_cast<double>(scale)};
}

// Never below 1, because the setters below divide by it.
int window_scale(GtkWidget* window) { return std::max(gtk_widget_get_scale_factor(window), 1); }

}  // namespace

std::optional<core::MonitorInfo> WebWindow::current_monitor() {
    auto* display = gtk_widget_get_display(window_);
    auto* native = gtk_widget_get_window(window_);
    // A window that has not been realized has no native window, and so no current monitor.
    if (!display || !native) return std::nullopt;
    auto* monitor = gdk_display_get_monitor_at_window(display, native);
    if (!monitor) return std::nullopt;
    return monitor_info(monitor);
}

std::vector<core::MonitorInfo> WebWindow::available_monitors() {
    std::vector<core::MonitorInfo> monitors;
    auto* display = gtk_widget_get_display(window_);
    if (!display) return monitors;
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
        if (auto* monitor = gdk_display_get_monitor(display, i)) monitors.push_back(monitor_info(monitor));
    }
    return monitors;
}

std::optional<core::MonitorInfo> WebWindow::primary_monitor() {
    auto* display = gtk_widget_get_display(window_);
    if (!display) return std::nullopt;
    auto* monitor = gdk_display_get_primary_monitor(display);
    // A desktop need not have a primary monitor, so callers must expect an empty answer.
    if (!monitor) return std::nullopt;
    return monitor_info(monitor);
}

Result<void> WebWindow::set_physical_size(std::uint32_t width, std::uint32_t height) {
    const int scale = window_scale(window_);
    // Integer division rounds down: 1001 physical pixels at scale 2 become 500, which is 1000 on
    // screen. The lower bound of 1 is there because GTK accepts only positive sizes.
    gtk_window_resize(GTK_WINDOW(window_), std::max<int>(static_cast<int>(width) / scale, 1),
                      std::max<int>(static_cast<int>(height) / scale, 1));
    return {};
}

Result<void> WebWindow::set_physical_position(std::int32_t x, std::int32_t y) {
    const int scale = window_scale(window_);
    // Division rounds towards zero, so -5 at scale 2 becomes -2.
    gtk_window_move(GTK_WINDOW(window_), x / scale, y / scale);
    return {};
}

// The reverse of the two setters, using the same window scale; a size or position lost to their
// rounding reads back as the rounded value.
std::optional<core::ScreenRect> WebWindow::physical_bounds() {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
    gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
    return physical_rect(GdkRectangle{x, y, width, height}, window_scale(window_));
}

}  // namespace ruvo::shell::desktop
