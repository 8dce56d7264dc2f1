#pragma once
// Starting the launcher when the user signs in.

#include "core/app_handle.hpp"
#include "core/result.hpp"

namespace ruvo::settings {

// Switches start at sign-in on or off, whatever the current state: the user's XDG autostart
// entry for this executable is written or removed.
Result<void> apply_autostart_setting(core::AppHandle& app, bool enabled);

}  // namespace ruvo::settings
