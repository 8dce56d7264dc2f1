/*
 * Keeps the list of game directories on disk and works out from it which folder the launcher uses.
 * launcher_data_dir asks active_game_dir, which loads the list through load_instances_store, so
 * even a plain path query can create instances.json or trigger the legacy folder migration.
 */
#include "settings/instances.hpp"

#include <system_error>

#include "core/atomic_file.hpp"
#include "core/folders.hpp"
#include "core/text/utf8.hpp"
#include "settings/file_entry.hpp"

namespace ruvo::settings {

namespace fs = std::filesystem;

fs::path instances_file_path(const core::AppHandle* app) { return core::app_data_folder(app) / "instances.json"; }

InstancesConfig default_instances_config() {
    return {"default", {{"default", ".minecraft", core::decode_utf8_lossy(core::minecraft_dir().native())}}};
}

Result<InstancesConfig> read_instances_config(std::string_view text) {
    return json::read_text<InstancesConfig>(text);
}

core::LoadedStore<InstancesConfig> load_instances_store(const core::AppHandle* app) {
    const fs::path path = instances_file_path(app);
    core::LoadedStore<InstancesConfig> loaded{default_instances_config(), true};
    if (no_entry_at(path)) {
        // A failed write is ignored: the default list is still answered, and the next load finds
        // no file and tries again.
        static_cast<void>(save_instances_config(app, loaded.value));
    } else {
        loaded = core::load_store(path, read_instances_config, default_instances_config());
    }
    // Runs on every load, whichever way the list was obtained.
    for (const auto& instance : loaded.value.instances) core::migrate_legacy_launcher_dir(instance.path);
    return loaded;
}

InstancesConfig load_instances_config(const core::AppHandle* app) { return load_instances_store(app).value; }

std::string instances_file_text(const InstancesConfig& config) { return json::write_record_pretty(config); }

Result<void> save_instances_config(const core::AppHandle* app, const InstancesConfig& config) {
    const fs::path path = instances_file_path(app);
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return os_error(ec.value());
    return core::write_file_atomic(path, instances_file_text(config));
}

fs::path active_game_dir(const core::AppHandle* app) {
    const InstancesConfig config = load_instances_config(app);
    for (const auto& instance : config.instances) {
        if (instance.id == config.active_id) return instance.path;
    }
    // Reached when active_id matches no entry, for instance after the file was edited by hand.
    if (!config.instances.empty()) return config.instances.front().path;
    return core::minecraft_dir();
}

fs::path launcher_data_dir(const core::AppHandle* app) {
    const fs::path game_dir = active_game_dir(app);
    // Also covers the minecraft_dir() fallback, which the loop in load_instances_store does not
    // visit when the list is empty.
    core::migrate_legacy_launcher_dir(game_dir);
    return game_dir / "ruvo";
}

}  // namespace ruvo::settings
