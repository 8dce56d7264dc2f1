/*
 * Finds, reads, upgrades and writes the settings record of the active game directory. A load tries
 * the legacy copy when no settings file is there, then parses, migrates and refreshes the transfer
 * file. The results of those side writes are dropped, so a load still answers a record when the
 * disk refuses them. The path is worked out again on each call.
 */
#include "settings/settings_file.hpp"

#include <system_error>

#include "core/atomic_file.hpp"
#include "core/folders.hpp"
#include "settings/file_entry.hpp"
#include "settings/instances.hpp"
#include "settings/transfer_file.hpp"

namespace ruvo::settings {

namespace fs = std::filesystem;

namespace {

// A to Z are folded by hand, so "Default.MP4" matches too. The size test comes first and keeps the
// index within the name.
bool is_legacy_default_video(const std::optional<std::string>& name) {
    constexpr std::string_view legacy = "default.mp4";
    if (!name || name->size() != legacy.size()) return false;
    for (std::size_t i = 0; i < legacy.size(); ++i) {
        const char c = (*name)[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != legacy[i]) return false;
    }
    return true;
}

// The app data copy of an earlier release is copied in, never moved: it stays as it was.
void copy_legacy_settings(const core::AppHandle& app, const fs::path& target) {
    const fs::path legacy = core::app_data_folder(&app) / "settings.json";
    if (no_entry_at(legacy)) return;
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    // With copy_options::none an existing target is an error, not overwritten. A failure goes
    // unreported; if the target is still absent, load_settings_store answers the defaults.
    fs::copy_file(legacy, target, fs::copy_options::none, ec);
}

}  // namespace

fs::path settings_file_path(const core::AppHandle* app) { return launcher_data_dir(app) / "settings.json"; }

bool migrate_settings(Settings& settings) {
    // Taken before the revision is raised to 1, since it is also the answer.
    const bool revision_was_zero = settings.background_preset_revision == 0;
    if (revision_was_zero) {
        if (!settings.background_reactive_id) settings.background_reactive_id = "particle-text";
        if (!settings.background_reactive_text) settings.background_reactive_text = "RUVO";
        settings.background_preset_revision = 1;
    }
    if (settings.background_mode == "classic") settings.background_mode = "color";
    if (is_legacy_default_video(settings.background_default_video)) settings.background_default_video = "Galaxy.mp4";
    // Derived from the mode on every load, so a stored switch that disagrees with the mode has no
    // effect.
    settings.background_video_enabled = settings.background_mode == "default";
    return revision_was_zero;
}

core::LoadedStore<Settings> load_settings_store(core::AppHandle& app) {
    if (no_entry_at(settings_file_path(&app))) copy_legacy_settings(app, settings_file_path(&app));
    const fs::path path = settings_file_path(&app);
    if (no_entry_at(path)) {
        Settings defaults = default_settings();
        // Only the transfer file is written here; the defaults themselves are not stored.
        static_cast<void>(write_ruvoui_transfer_file(app, defaults));
        return {std::move(defaults), true};
    }
    auto loaded = core::load_store(path, read_settings, default_settings());
    // migrate_settings must stand first: behind `savable`, the && would skip the migration of a
    // record that may not be written back.
    if (migrate_settings(loaded.value) && loaded.savable) {
        static_cast<void>(write_settings_file(app, loaded.value));
    }
    static_cast<void>(write_ruvoui_transfer_file(app, loaded.value));
    return loaded;
}

Settings load_settings(core::AppHandle& app) { return load_settings_store(app).value; }

Result<void> write_settings_file(core::AppHandle& app, const Settings& settings) {
    const fs::path folder = launcher_data_dir(&app);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return os_error(ec.value());
    return core::write_file_atomic(folder / "settings.json", settings_file_text(settings));
}

}  // namespace ruvo::settings
