/*
 * Serves the front end's reading and saving of settings, with the side effects that belong to
 * each. Reading also opens background files to the front end; saving writes the files and then
 * applies autostart and the app icon.
 */
#include "settings/settings_commands.hpp"

#include <system_error>

#include <fmt/format.h>

#include "core/paths.hpp"
#include "media/backgrounds.hpp"
#include "settings/app_icon.hpp"
#include "settings/autostart.hpp"
#include "settings/instances.hpp"
#include "settings/settings_file.hpp"
#include "settings/settings_save.hpp"
#include "settings/system_info.hpp"
#include "settings/transfer_file.hpp"
#include "social/presence.hpp"

namespace ruvo::settings {

namespace fs = std::filesystem;

namespace {

bool is_regular_file(const fs::path& path) {
    // With the error code overload, a missing or unreachable path answers false instead of
    // throwing.
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

void allow_backgrounds(core::AppHandle& app, const Settings& settings) {
    const fs::path launcher_data = launcher_data_dir(&app);
    auto listed = media::list_background_files(app, launcher_data);
    if (listed) {
        for (const auto& file : *listed) {
            if (is_regular_file(file.path)) static_cast<void>(app.allow_asset_path(file.path, false));
        }
    } else if (may_allow_custom_background(settings, media::backgrounds_dir(launcher_data))) {
        static_cast<void>(app.allow_asset_path(*settings.background_custom_path, false));
    }
}

void send_presence_visibility(bool hidden) {
    social::send_presence_command(social::SetHidden{hidden});
    // Hiding also clears the activity already shown; showing again sends only the flag.
    if (hidden) social::send_presence_command(social::ClearActivity{});
}

}  // namespace

bool may_allow_custom_background(const Settings& settings, const fs::path& backgrounds_dir) {
    const auto& path = settings.background_custom_path;
    // The path must be set before it is dereferenced, and a file outside the backgrounds folder is
    // refused even if it exists.
    return path && is_regular_file(*path) && core::path_is_within(*path, backgrounds_dir);
}

Settings get_settings(core::AppHandle& app) {
    Settings settings = load_settings(app);
    allow_backgrounds(app, settings);
    return settings;
}

Result<void> save_settings(core::AppHandle& app, Settings incoming) {
    const auto current = load_settings_store(app);
    if (!current.savable) {
        return fail(fmt::format("{} could not be read and was kept as it is; the settings cannot be saved until "
                                "it is repaired or removed.",
                                settings_file_path(&app).string()));
    }
    // The steps below use this record rather than the incoming one, so they act on the values that
    // get written.
    const Settings stored = settings_to_store(current.value, std::move(incoming), system_info().max_ram_gb);
    send_presence_visibility(stored.hide_presence);
    if (auto written = write_settings_file(app, stored); !written) return written;
    // The first failing step ends the save with its error; steps already done are not undone.
    if (auto written = write_ruvoui_transfer_file(app, stored); !written) return written;
    if (auto applied = apply_autostart_setting(app, stored.windows_autostart); !applied) return applied;
    set_app_icon(app, stored.app_icon);
    return {};
}

}  // namespace ruvo::settings
