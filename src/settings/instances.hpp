#pragma once
// The game instances (game directories the player registered) in instances.json in the app data
// folder, and the active game directory that nearly everything else works in. Nothing is kept in
// memory: every call reads the file again, so a switch reaches every reader at once.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_handle.hpp"
#include "core/json/json.hpp"
#include "core/json_store.hpp"
#include "core/result.hpp"

namespace ruvo::settings {

struct GameInstance {
    std::string id;  // "default", or "inst-{creation ms}"
    std::string name;
    std::string path;
    bool operator==(const GameInstance&) const = default;
};

struct InstancesConfig {
    std::string active_id;
    std::vector<GameInstance> instances;
    bool operator==(const InstancesConfig&) const = default;
};

constexpr auto json_fields(json::For<GameInstance>) {
    using json::field;
    return json::record<GameInstance>("GameInstance", field("id", &GameInstance::id),
                                      field("name", &GameInstance::name), field("path", &GameInstance::path));
}

constexpr auto json_fields(json::For<InstancesConfig>) {
    using json::field;
    return json::record<InstancesConfig>("InstancesConfig", field("active_id", &InstancesConfig::active_id),
                                         field("instances", &InstancesConfig::instances));
}

// <app data folder>/instances.json.
std::filesystem::path instances_file_path(const core::AppHandle* app = nullptr);

// One instance, "default" named ".minecraft" at minecraft_dir(), which is active.
InstancesConfig default_instances_config();

// All keys required, in either form; a key given twice refused.
Result<InstancesConfig> read_instances_config(std::string_view text);

// The list as stored. A missing file gets the default list written. A file that does not parse
// is moved aside and the default list used; one that cannot be read at all is left alone, and
// `savable` tells the changing commands not to write over it. Runs the legacy folder rename in
// every instance.
core::LoadedStore<InstancesConfig> load_instances_store(const core::AppHandle* app = nullptr);
InstancesConfig load_instances_config(const core::AppHandle* app = nullptr);

// Two-space indent, no final line break, through write_file_atomic.
Result<void> save_instances_config(const core::AppHandle* app, const InstancesConfig& config);
std::string instances_file_text(const InstancesConfig& config);

// The path of the instance whose id is active_id, else of the first one, else minecraft_dir().
// Used exactly as stored; never fails.
std::filesystem::path active_game_dir(const core::AppHandle* app = nullptr);

// <active game dir>/ruvo, after a legacy launcher folder there has been carried over. Creates
// nothing.
std::filesystem::path launcher_data_dir(const core::AppHandle* app = nullptr);

}  // namespace ruvo::settings
