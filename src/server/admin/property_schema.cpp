/*
 * Builds the description of the server properties for one game version: key, label, kind, default,
 * limits, options and note. server_properties_schema starts with three fixed entries, then walks
 * the number table and the switch table and asks keep_property whether each row belongs to that
 * version. The result keeps this order, so moving a table row also moves its entry. Defaults are
 * text for every kind, numbers and switches included.
 */
#include "server/admin/property_schema.hpp"

#include <algorithm>
#include <array>

#include "core/json/json.hpp"
#include "server/files/game_rule_schema.hpp"

namespace ruvo::server {

namespace {

// The default is text, so nothing here checks it against min and max; a new row has to keep it
// inside them.
struct NumberProperty {
    std::string_view key;
    std::string_view label;
    std::string_view default_value;
    std::int64_t min;
    std::int64_t max;
    std::string_view note;
};

// The count must match the rows. A larger one would still compile and add rows with an empty key,
// which keep_property lets through.
constexpr std::array<NumberProperty, 13> number_properties{{
    {"max-players", "Player limit", "8", 1, 100, ""},
    {"view-distance", "View distance", "8", 2, 32, "Higher values use more memory."},
    {"simulation-distance", "Simulation distance", "6", 2, 32, ""},
    {"spawn-protection", "Spawn protection radius", "16", 0, 256, "Administrators bypass spawn protection."},
    {"player-idle-timeout", "Idle kick after minutes", "0", 0, 1440, "0 disables idle kicking."},
    {"max-world-size", "World border limit", "29999984", 1, 29999984, "This limits the world border, not build height."},
    {"network-compression-threshold", "Network compression threshold", "256", -1, 1048576, "-1 disables compression."},
    {"rate-limit", "Packet rate limit", "0", 0, 100000, "0 uses the server default."},
    {"function-permission-level", "Function permission level", "2", 1, 4,
     "Controls commands available to datapack functions."},
    {"op-permission-level", "Default administrator level", "4", 1, 4, "New administrators receive this level."},
    {"max-chained-neighbor-updates", "Neighbor update limit", "1000000", -1, 10000000, ""},
    {"max-tick-time", "Watchdog timeout (ms)", "60000", 1000, 600000,
     "Avoid increasing this to hide an overloaded server."},
    {"pause-when-empty-seconds", "Pause when empty (seconds)", "60", -1, 3600,
     "Supported by newer server versions; -1 disables pausing."},
}};

struct SwitchProperty {
    std::string_view key;
    std::string_view label;
    std::string_view default_value;
};

// Defaults are the words "true" and "false". The rows have no note of their own because they all
// share restart_note.
constexpr std::array<SwitchProperty, 20> switch_properties{{
    {"white-list", "Enable whitelist", "false"},
    {"enforce-whitelist", "Disconnect players removed from whitelist", "false"},
    {"pvp", "Player versus player", "true"},
    {"allow-flight", "Allow flight", "false"},
    {"allow-nether", "Enable Nether", "true"},
    {"spawn-animals", "Spawn animals", "true"},
    {"spawn-monsters", "Spawn monsters", "true"},
    {"spawn-npcs", "Spawn villagers", "true"},
    {"enable-command-block", "Command blocks", "false"},
    {"force-gamemode", "Force default game mode on join", "false"},
    {"hardcore", "Hardcore", "false"},
    {"generate-structures", "Generate structures", "true"},
    {"hide-online-players", "Hide player list in server status", "false"},
    {"broadcast-console-to-ops", "Send console messages to administrators", "true"},
    {"broadcast-rcon-to-ops", "Send RCON messages to administrators", "false"},
    {"accepts-transfers", "Allow server transfers", "false"},
    {"log-ips", "Log player IP addresses", "false"},
    {"enable-status", "Enable server-list status", "true"},
    {"use-native-transport", "Use native network transport", "true"},
    {"sync-chunk-writes", "Synchronous chunk writes", "true"},
}};

// A key must be spelled as in switch_properties: a mismatch raises no error, and the setting would
// then stay in the schema for every version.
constexpr std::array<std::string_view, 6> became_game_rules{"pvp",           "spawn-npcs",     "allow-nether",
                                                            "spawn-animals", "spawn-monsters", "enable-command-block"};

// The minor and patch tests below do not ask for major 1, so a "0.21.5" passes them too.
bool keep_property(std::string_view key, const SchemaVersion& v) {
    // For major 1 this starts at 1.21.9: 1.21.8 fails on the patch and 1.22 passes on the minor. A
    // version such as 26.1 passes on the major alone.
    const bool rules_moved = v.major > 25 || (v.major == 1 && (v.minor > 21 || (v.minor == 21 && v.patch >= 9)));
    if (std::find(became_game_rules.begin(), became_game_rules.end(), key) != became_game_rules.end()) {
        return !rules_moved;
    }
    // 1.20.4 drops it, 1.20.5 keeps it by the patch and 1.21 by the minor. The major test is
    // needed for versions such as 26.1, whose minor is small.
    if (key == "accepts-transfers") return v.major > 25 || v.minor > 20 || (v.minor == 20 && v.patch > 4);
    // 1.21.5 to 1.21.8 pass by the second test and 1.21.9 onward by rules_moved, so both are
    // needed.
    if (key == "pause-when-empty-seconds") return rules_moved || (v.minor == 21 && v.patch >= 5);
    return true;
}

constexpr std::string_view restart_note = "Changes apply after the server restarts.";

}  // namespace

SchemaEntry new_schema_entry(std::string_view key, std::string_view label, std::string_view kind,
                             std::string_view default_value, std::int64_t min, std::int64_t max,
                             std::vector<std::string> options, std::string_view note) {
    // The values are matched by position and several neighbours share a type, so a swapped pair
    // would still compile.
    return {std::string(key),     std::string(label), std::string(kind), std::string(default_value), min, max,
            std::move(options), std::string(note)};
}

nlohmann::ordered_json serialize_schema_entry(const SchemaEntry& entry) { return json::to_json_value(entry); }

std::vector<SchemaEntry> server_properties_schema(std::string_view version) {
    const auto v = schema_version(version);
    // These three skip keep_property and so appear for every version. The select entries have no
    // range and pass 0 and 0.
    std::vector<SchemaEntry> schema{
        new_schema_entry("motd", "Server description", "text", "RUVO Local Server", 0, 120, {},
                         "Shown in Minecraft's server list."),
        new_schema_entry("difficulty", "Difficulty", "select", "easy", 0, 0, {"peaceful", "easy", "normal", "hard"}, ""),
        new_schema_entry("gamemode", "Default game mode", "select", "survival", 0, 0,
                         {"survival", "creative", "adventure", "spectator"}, ""),
    };
    for (const auto& p : number_properties) {
        if (keep_property(p.key, v)) schema.push_back(new_schema_entry(p.key, p.label, "number", p.default_value, p.min, p.max, {}, p.note));
    }
    for (const auto& p : switch_properties) {
        if (keep_property(p.key, v)) schema.push_back(new_schema_entry(p.key, p.label, "boolean", p.default_value, 0, 0, {}, restart_note));
    }
    return schema;
}

}  // namespace ruvo::server
