/*
 * Builds an XDG autostart service from the user's autostart folder and the current executable,
 * then passes it the wanted state. Both lookups must succeed first, even when autostart is being
 * switched off.
 */
#include "settings/autostart.hpp"

#include "desktop/autostart.hpp"
#include "desktop/shortcut_icons.hpp"

namespace ruvo::settings {

Result<void> apply_autostart_setting(core::AppHandle& /*app*/, bool enabled) {
    const auto folder = desktop::user_autostart_folder();
    if (!folder) return fail("The autostart folder could not be found: HOME is not set.");
    auto executable = desktop::current_executable();
    if (!executable) return fail(executable.error());
    desktop::XdgAutostart service({*folder, std::string(desktop::launcher_autostart_id), *executable, "RUVO"});
    return desktop::apply_autostart_setting(service, enabled);
}

}  // namespace ruvo::settings
