#pragma once
// The launcher's icon variant, "blue" or "dark": the icon of the main window and of the
// launcher's desktop entries.

#include <string>
#include <string_view>

#include "core/app_handle.hpp"
#include "desktop/shortcut_icons.hpp"

namespace ruvo::desktop {

// The text trimmed and lower-cased: "dark" stays "dark", everything else is "blue".
std::string normalize_app_icon(std::string_view text);

// The embedded 512 x 512 RGBA PNG of a normalised variant.
std::string_view app_icon_png(std::string_view variant);

// Normalises the variant, sets its picture (scaled to 256 x 256) as the icon of the window
// "main" when there is one, and starts a detached thread that runs shortcut_icon_thread.
// Returns at once and never fails: an icon the window refuses is ignored.
void set_app_icon(core::AppHandle& app, std::string_view variant, ShortcutIconPlaces places);

// The body of that thread: update_shortcut_icons, and on failure one line on standard error.
void shortcut_icon_thread(const std::string& variant, std::string_view png, const ShortcutIconPlaces& places);

}  // namespace ruvo::desktop
