/*
 * Changes the stored list of game directories and answers the list as saved. A changing command
 * gets its own copy from load_for_change, edits it in memory and hands it to save_and_answer; an
 * early return on the way drops the edit unsaved. Commands that can move the active directory also
 * emit an event, since other code works in that directory.
 */
#include "settings/instance_commands.hpp"

#include <algorithm>
#include <chrono>
#include <system_error>

#include <fmt/format.h>

#include "core/folders.hpp"
#include "core/text/utf8.hpp"

namespace ruvo::settings {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view not_found = "Game directory not found.";
constexpr std::string_view empty_name = "Name cannot be empty.";

// The list to change, or an error while the file on disk is one the loader could not use.
Result<InstancesConfig> load_for_change(const core::AppHandle& app) {
    auto loaded = load_instances_store(&app);
    if (!loaded.savable) {
        return fail(fmt::format("{} could not be read and was kept as it is; game directories cannot be "
                                "changed until it is repaired or removed.",
                                instances_file_path(&app).string()));
    }
    return std::move(loaded.value);
}

// Answers the same value it wrote, without reading the file again. When the save fails the caller
// gets the error and the edited copy is dropped.
Result<InstancesConfig> save_and_answer(const core::AppHandle& app, InstancesConfig config) {
    if (auto saved = save_instances_config(&app, config); !saved) return fail(saved.error());
    return config;
}

std::uint64_t now_ms() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    // A clock set before 1970 gives a negative count, which would wrap to a huge number in the
    // unsigned cast; it becomes 0 instead.
    return static_cast<std::uint64_t>(std::max<std::int64_t>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(since).count()));
}

// The pointer leads into config.instances, so it holds only until that vector is changed; null
// when no id matches.
GameInstance* find_instance(InstancesConfig& config, std::string_view id) {
    const auto found = std::find_if(config.instances.begin(), config.instances.end(),
                                    [&](const GameInstance& instance) { return instance.id == id; });
    return found == config.instances.end() ? nullptr : &*found;
}

// The payload is a bare null, so a listener learns that something changed but not what. A failed
// emit is ignored and does not fail the command.
void announce_change(core::AppHandle& app) { static_cast<void>(app.emit(game_instance_changed_event, "null")); }

Result<void> create_folder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    // Judged by the error code, because create_directories also returns false when the folder
    // already exists, which is fine here.
    if (ec) return os_error(ec.value());
    return {};
}

}  // namespace

// Does not look at savable, so the front end still gets a list to show while changes are refused.
InstancesConfig get_game_instances(core::AppHandle& app) { return load_instances_config(&app); }

std::string unique_instance_id(const InstancesConfig& config, std::uint64_t now_ms) {
    // With now_ms 1000 and inst-1000 and inst-1001 taken, the answer is inst-1002. The list is
    // finite, so a free number is found.
    for (std::uint64_t n = now_ms;; ++n) {
        std::string id = fmt::format("inst-{}", n);
        const bool taken = std::any_of(config.instances.begin(), config.instances.end(),
                                       [&](const GameInstance& instance) { return instance.id == id; });
        if (!taken) return id;
    }
}

Result<InstancesConfig> add_game_instance(core::AppHandle& app, std::string_view name, std::string_view path) {
    const std::string trimmed_name(core::trim_white_space(name));
    if (trimmed_name.empty()) return fail(std::string(empty_name));
    const std::string trimmed_path(core::trim_white_space(path));
    const fs::path folder(trimmed_path);
    // An empty path is not absolute either, so it ends here with the same message.
    if (!folder.is_absolute()) return fail("Please choose an absolute folder path.");
    core::migrate_legacy_launcher_dir(folder);
    // Both folders are made before the list is loaded, so a directory that cannot be written to
    // never gets into the list.
    if (auto made = create_folder(folder / "ruvo"); !made) return fail(made.error());
    if (auto made = create_folder(folder / "cloud-mods"); !made) return fail(made.error());

    auto config = load_for_change(app);
    if (!config) return config;
    config->instances.push_back({unique_instance_id(*config, now_ms()), trimmed_name, trimmed_path});
    return save_and_answer(app, std::move(*config));
}

Result<InstancesConfig> remove_game_instance(core::AppHandle& app, std::string_view id) {
    if (id == "default") return fail("The default .minecraft directory cannot be removed.");
    auto config = load_for_change(app);
    if (!config) return config;
    // Checked before the lookup: with a single entry left, even an unknown id gets this message.
    if (config->instances.size() < 2) return fail("At least one game directory must remain.");
    GameInstance* instance = find_instance(*config, id);
    if (!instance) return fail(std::string(not_found));

    // Taken before the erase, after which the pointer no longer stands for the removed entry.
    const bool was_active = instance->id == config->active_id;
    config->instances.erase(config->instances.begin() + (instance - config->instances.data()));
    if (was_active) {
        // Falls back to the default entry, else to the first one left; the size check above
        // guarantees that one remains.
        config->active_id = find_instance(*config, "default") ? "default" : config->instances.front().id;
        announce_change(app);
    }
    return save_and_answer(app, std::move(*config));
}

Result<InstancesConfig> rename_game_instance(core::AppHandle& app, std::string_view id, std::string_view name) {
    const std::string trimmed_name(core::trim_white_space(name));
    if (trimmed_name.empty()) return fail(std::string(empty_name));
    auto config = load_for_change(app);
    if (!config) return config;
    GameInstance* instance = find_instance(*config, id);
    if (!instance) return fail(std::string(not_found));
    // Only the label changes. Id and path stay, so the active directory is the same and no event
    // is sent.
    instance->name = trimmed_name;
    return save_and_answer(app, std::move(*config));
}

Result<InstancesConfig> set_active_game_instance(core::AppHandle& app, std::string_view id) {
    auto config = load_for_change(app);
    if (!config) return config;
    // Keeps active_id from naming an entry that is not in the list.
    if (!find_instance(*config, id)) return fail(std::string(not_found));
    config->active_id = std::string(id);
    auto saved = save_and_answer(app, std::move(*config));
    // Sent after the save, because active_game_dir reads the file again and a listener asking
    // earlier would get the old directory.
    if (saved) announce_change(app);
    return saved;
}

std::string serialize_instances_config(const InstancesConfig& config) { return json::write_record_compact(config); }

}  // namespace ruvo::settings
