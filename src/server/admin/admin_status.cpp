/*
 * Gathers the administration snapshot from the server directory, one source after another; apart
 * from the world's metadata, the first read that fails ends it with that error and no partial
 * status. The config comes first because its version selects the property schema, the rule hints
 * and the naming of the rules. The active world's name then gives the directory its rules are read
 * from, and these are layered in one map where a later source replaces an earlier one.
 */
#include "server/admin/admin_status.hpp"

#include "server/admin/property_schema.hpp"
#include "server/admin/world_rules.hpp"
#include "server/config/server_config.hpp"
#include "server/files/game_rule_schema.hpp"
#include "server/files/player_lists.hpp"
#include "server/files/server_json.hpp"
#include "server/files/server_paths.hpp"
#include "server/files/server_properties_read.hpp"
#include "server/state/command_hints.hpp"
#include "server/state/local_server_dir.hpp"
#include "server/worlds/world_metadata.hpp"

namespace ruvo::server {

namespace {

// The world's stored values, their "minecraft:" names too on namespaced versions, and then the
// launcher's own stored rules over them.
Result<std::map<std::string, std::string>> world_rule_values(const std::filesystem::path& world_dir,
                                                             std::string_view version) {
    std::map<std::string, std::string> rules;
    // Metadata that cannot be read leaves the map empty; the stored rules below still apply.
    if (auto metadata = read_world_metadata(world_dir)) rules = std::move(metadata->game_rules);
    if (uses_namespaced_game_rules(version)) {
        // The copies are collected apart so that the map does not change while it is walked. A
        // plain "keepInventory" also yields "minecraft:keepInventory", replacing a value already
        // under that name; names with a colon are not prefixed again.
        std::map<std::string, std::string> copies;
        for (const auto& [name, value] : rules) {
            if (name.find(':') == std::string::npos) copies.emplace("minecraft:" + name, value);
        }
        for (auto& [name, value] : copies) rules.insert_or_assign(name, std::move(value));
    }
    auto stored = read_server_json_bounded(world_dir / rules_file_name);
    if (!stored) return fail(std::move(stored.error()));
    // Goes last so that a stored rule wins over the world's value of the same name.
    for (auto& [name, value] : *stored) rules.insert_or_assign(name, std::move(value));
    return rules;
}

}  // namespace

Result<AdminStatus> read_admin_status(const std::filesystem::path& server_dir) {
    auto config = load_server_config(server_dir);
    if (!config) return fail(std::move(config.error()));
    auto world_name = active_world_name(server_dir);
    if (!world_name) return fail(std::move(world_name.error()));
    auto world = resolve_server_path(server_dir, *world_name);
    if (!world) return fail(std::move(world.error()));
    AdminStatus status;
    auto rules = world_rule_values(*world, config->version);
    if (!rules) return fail(std::move(rules.error()));
    status.rules = std::move(*rules);
    status.schema = server_properties_schema(config->version);
    auto properties = read_server_properties(server_dir);
    if (!properties) return fail(std::move(properties.error()));
    status.properties = std::move(*properties);
    status.rule_schema = game_rule_command_hints(server_dir, config->version);
    // The pointers lead into status, so it must stay in place until the loop has filled the lists.
    const std::pair<const char*, std::vector<Player>*> lists[] = {
        {"whitelist.json", &status.whitelist}, {"ops.json", &status.administrators}, {"banned-players.json", &status.banned}};
    for (const auto& [file, out] : lists) {
        auto players = read_player_list(server_dir / file);
        if (!players) return fail(std::move(players.error()));
        *out = std::move(*players);
    }
    return status;
}

Result<AdminStatus> local_server_admin_status(core::AppHandle& app) {
    auto dir = local_server_dir(app);
    if (!dir) return fail(std::move(dir.error()));
    return read_admin_status(*dir);
}

}  // namespace ruvo::server
