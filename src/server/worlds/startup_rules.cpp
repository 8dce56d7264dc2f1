/*
 * Turns the active world's saved rules into gamerule console lines, checked against the rule
 * schema of the configured server version. The config supplies that version, the server properties
 * lead to the world folder, and its ruvo-rules.json supplies the rules.
 */
#include "server/worlds/startup_rules.hpp"

#include <algorithm>

#include "server/config/server_config.hpp"
#include "server/files/server_json.hpp"
#include "server/files/server_paths.hpp"
#include "server/files/setting_value.hpp"
#include "server/state/command_hints.hpp"

namespace ruvo::server {

Result<std::vector<std::string>> startup_game_rule_commands(const std::filesystem::path& server_dir) {
    auto config = load_server_config(server_dir);
    if (!config) return fail(std::move(config.error()));
    auto world = resolve_property_path(server_dir);
    if (!world) return fail(std::move(world.error()));
    auto saved = read_server_json_bounded(*world / "ruvo-rules.json");
    if (!saved) return fail(std::move(saved.error()));
    // With no rules saved the schema is not built at all.
    if (saved->empty()) return std::vector<std::string>{};

    const auto schema = game_rule_command_hints(server_dir, config->version);
    std::vector<std::string> lines;
    for (const auto& [rule, value] : *saved) {  // a std::map: byte order of the names
        const auto entry = std::find_if(schema.begin(), schema.end(), [&](const SchemaEntry& e) { return e.key == rule; });
        if (entry == schema.end()) continue;
        // The value is checked before it becomes part of a console line. One bad value discards
        // the lines already collected, so the caller gets a full list or an error.
        if (auto valid = check_schema_value(*entry, value); !valid) return fail(std::move(valid.error()));
        lines.push_back("gamerule " + rule + " " + value);
    }
    return lines;
}

}  // namespace ruvo::server
