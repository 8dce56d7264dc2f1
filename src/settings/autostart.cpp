#include "settings/autostart.hpp"

namespace ruvo::settings {

Result<void> apply_autostart_setting(core::AppHandle& /*app: the shell's autostart service*/, bool enabled) {
    if (enabled) return fail("Starting RUVO at sign-in is not available yet.");
    return {};
}

}  // namespace ruvo::settings
