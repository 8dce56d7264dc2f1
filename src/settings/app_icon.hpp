#pragma once
// The app icon variant ("blue" or "dark") of the window and the launcher's desktop entries.

#include <string>
#include <string_view>

#include "core/app_handle.hpp"

namespace ruvo::settings {

// "dark" when the text, trimmed and lower-cased, is "dark"; "blue" for anything else.
std::string normalize_app_icon(std::string_view variant);

// Applies a variant to the main window and the desktop entries; reports nothing. The icon
// artwork and the desktop-entry update are not part of this build yet, so for now it only
// settles which variant was asked for and changes nothing.
void set_app_icon(core::AppHandle& app, std::string_view variant);

}  // namespace ruvo::settings
