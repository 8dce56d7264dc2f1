#pragma once
// Starting the launcher when the user signs in.

#include "core/app_handle.hpp"
#include "core/result.hpp"

namespace ruvo::settings {

// Asks for start at sign-in to be switched on or off, whatever the current state. This build
// registers no autostart entry: switching it off therefore holds already and succeeds, while
// switching it on fails with "Starting RUVO at sign-in is not available yet." instead of
// claiming an entry that does not exist.
Result<void> apply_autostart_setting(core::AppHandle& app, bool enabled);

}  // namespace ruvo::settings
