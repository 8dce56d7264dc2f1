#pragma once
// The app icon variant ("blue" or "dark") of the window and the launcher's desktop entries.

#include <string>
#include <string_view>

#include "core/app_handle.hpp"

namespace ruvo::settings {

// "dark" when the text, trimmed and lower-cased, is "dark"; "blue" for anything else.
std::string normalize_app_icon(std::string_view variant);

// Applies a variant to the main window, the icon files in the launcher data folder and the
// launcher's desktop entries (on a thread of its own); reports nothing.
void set_app_icon(core::AppHandle& app, std::string_view variant);

}  // namespace ruvo::settings
