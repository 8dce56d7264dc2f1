#pragma once
// One window's definition: the configured main window, or one that a page asks the shell to open.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/result.hpp"

namespace ruvo::config {

enum class PageAddressKind : std::uint8_t {
    External,  // http or https
    App,       // a path into the embedded front end
    Custom,    // any other scheme, served by a custom protocol of the shell
};

struct PageAddress {
    PageAddressKind kind = PageAddressKind::App;
    std::string value;  // the URL text, or the app path
};

// A text that reads as an absolute URL is a URL; any other text is an app path.
PageAddress page_address_from_text(std::string_view text);

struct OverflowMargin {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
using PreventOverflow = std::variant<bool, OverflowMargin>;

enum class Theme : std::uint8_t { Light, Dark };
enum class TitleBarStyle : std::uint8_t { Standard, Transparent, Overlay };
enum class ScrollBarStyle : std::uint8_t { Default, FluentOverlay };
enum class BackgroundThrottling : std::uint8_t { Disabled, Suspend, Throttle };

struct Position {
    double x = 0;
    double y = 0;
};

struct Color {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;
};

struct WindowEffects {
    std::vector<std::string> effects;
    std::optional<std::string> state;
    std::optional<double> radius;
    std::optional<Color> color;
};

inline constexpr std::string_view default_window_title = "RUVO";

// Sizes and positions are logical pixels. Defaults are those of a definition that names nothing.
struct WindowDefinition {
    std::string label = "main";
    bool create = true;
    PageAddress url = {PageAddressKind::App, "index.html"};
    std::optional<std::string> user_agent;
    bool drag_drop_enabled = true;
    bool center = false;
    std::optional<double> x;
    std::optional<double> y;
    double width = 800;
    double height = 600;
    std::optional<double> min_width;
    std::optional<double> min_height;
    std::optional<double> max_width;
    std::optional<double> max_height;
    std::optional<PreventOverflow> prevent_overflow;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    std::string title = std::string(default_window_title);
    bool fullscreen = false;
    bool focus = true;
    bool focusable = true;
    bool transparent = false;
    bool maximized = false;
    bool visible = true;
    bool decorations = true;
    bool always_on_bottom = false;
    bool always_on_top = false;
    bool visible_on_all_workspaces = false;
    bool content_protected = false;
    bool skip_taskbar = false;
    std::optional<std::string> window_classname;
    std::optional<Theme> theme;
    TitleBarStyle title_bar_style = TitleBarStyle::Standard;
    std::optional<Position> traffic_light_position;
    bool hidden_title = false;
    bool accept_first_mouse = false;
    std::optional<std::string> tabbing_identifier;
    std::optional<std::string> additional_browser_args;
    bool shadow = true;
    std::optional<WindowEffects> window_effects;
    bool incognito = false;
    std::optional<std::string> parent;
    std::optional<std::string> proxy_url;
    bool zoom_hotkeys_enabled = false;
    bool browser_extensions_enabled = false;
    bool use_https_scheme = false;
    std::optional<bool> devtools;
    std::optional<Color> background_color;
    std::optional<BackgroundThrottling> background_throttling;
    bool javascript_disabled = false;
    bool allow_link_preview = true;
    bool disable_input_accessory_view = false;
    std::optional<std::string> data_directory;
    std::optional<std::array<std::uint8_t, 16>> data_store_identifier;
    ScrollBarStyle scroll_bar_style = ScrollBarStyle::Default;
    std::optional<std::string> activity_name;
    std::optional<std::string> created_by_activity_name;
    std::optional<std::string> requested_by_scene_identifier;
    bool general_autofill_enabled = true;
};

inline constexpr std::string_view main_window_label = "main";

// The launcher's frameless, transparent main window.
WindowDefinition main_window_definition();

// Labels hold ASCII letters, digits and "-", "/", ":", "_" only, and are never empty.
Result<void> check_window_label(std::string_view label);

// The check a window-creation command makes before opening a definition: a valid label that
// no open window holds, so a definition without a label cannot make a second "main".
Result<void> check_new_window(const WindowDefinition& definition, std::span<const std::string> labels_in_use);

}  // namespace ruvo::config
