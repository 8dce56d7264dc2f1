/*
 * Builds the list of game rules for one version out of constant tables. The version text is cut
 * into numbers, which pick one of two key spellings and decide which rows are kept; each kept row
 * then becomes a SchemaEntry that owns its strings. game_rule_schema joins the parts: boolean
 * rows, the later boolean rows, one fire rule and last the number rows, in table order. Nothing is
 * cached or shared, so the result depends on the version text alone.
 */
#include "server/files/game_rule_schema.hpp"

#include <array>
#include <charconv>
#include <string>

#include "core/text/split.hpp"

namespace ruvo::server {

namespace {

// The views point at string literals, so a row needs no storage of its own. The camel name is also
// what keep_for_version compares, so a changed spelling there must be changed in both places.
struct RuleRow {
    std::string_view camel;
    std::string_view snake;
    std::string_view label;
    std::string_view default_value;
};

// Goes on the entries of boolean_rules only; the other tables' entries have an empty note.
constexpr std::string_view applied_note = "Applied on the running server and saved as a per-world startup preference.";

// The count is part of the type: a row too many does not compile, but a count set too high adds
// empty rows, and each would become an entry with an empty key.
constexpr std::array<RuleRow, 28> boolean_rules{{
    {"keepInventory", "keep_inventory", "Keep inventory on death", "false"},
    {"mobGriefing", "mob_griefing", "Mob griefing", "true"},
    {"doDaylightCycle", "advance_time", "Daylight cycle", "true"},
    {"doWeatherCycle", "advance_weather", "Weather cycle", "true"},
    {"doMobSpawning", "spawn_mobs", "Mob spawning", "true"},
    {"doMobLoot", "mob_drops", "Mob loot", "true"},
    {"doEntityDrops", "entity_drops", "Entity drops", "true"},
    {"doTileDrops", "block_drops", "Block drops", "true"},
    {"naturalRegeneration", "natural_health_regeneration", "Natural regeneration", "true"},
    {"doInsomnia", "spawn_phantoms", "Phantoms", "true"},
    {"doImmediateRespawn", "immediate_respawn", "Immediate respawn", "false"},
    {"doLimitedCrafting", "limited_crafting", "Limited crafting", "false"},
    {"doPatrolSpawning", "spawn_patrols", "Patrols", "true"},
    {"doTraderSpawning", "spawn_wandering_traders", "Wandering traders", "true"},
    {"doWardenSpawning", "spawn_wardens", "Wardens", "true"},
    {"doVinesSpread", "spread_vines", "Vine spreading", "true"},
    {"announceAdvancements", "show_advancement_messages", "Advancement messages", "true"},
    {"showDeathMessages", "show_death_messages", "Death messages", "true"},
    {"commandBlockOutput", "command_block_output", "Command block output", "true"},
    {"sendCommandFeedback", "send_command_feedback", "Command feedback", "true"},
    {"logAdminCommands", "log_admin_commands", "Log administrator commands", "true"},
    {"reducedDebugInfo", "reduced_debug_info", "Reduced debug info", "false"},
    {"spectatorsGenerateChunks", "spectators_generate_chunks", "Spectators generate chunks", "true"},
    {"universalAnger", "universal_anger", "Universal anger", "false"},
    {"forgiveDeadPlayers", "forgive_dead_players", "Forgive dead players", "true"},
    {"globalSoundEvents", "global_sound_events", "Global sound events", "true"},
    {"waterSourceConversion", "water_source_conversion", "Renewable water sources", "true"},
    {"lavaSourceConversion", "lava_source_conversion", "Renewable lava sources", "false"},
}};

// Added all together or not at all, without a check per row. 1.21.9 and 1.21.10 show them under
// their camel names, 1.21.11 and later under the snake ones.
constexpr std::array<RuleRow, 4> later_boolean_rules{{
    {"pvp", "pvp", "Player versus player", "true"},
    {"commandBlocksEnabled", "command_blocks_work", "Command blocks", "false"},
    {"spawnMonsters", "spawn_monsters", "Spawn monsters", "true"},
    {"allowEnteringNetherUsingPortals", "allow_entering_nether_using_portals", "Nether portals", "true"},
}};

// The default stays text, as in SchemaEntry, while the bounds are numbers that are handed on
// unchanged.
struct NumberRow {
    RuleRow names;
    std::int64_t min;
    std::int64_t max;
};

constexpr std::array<NumberRow, 6> number_rules{{
    {{"playersSleepingPercentage", "players_sleeping_percentage", "Players required to sleep (%)", "100"}, 0, 101},
    {{"randomTickSpeed", "random_tick_speed", "Random tick speed", "3"}, 0, 10000},
    {{"spawnRadius", "respawn_radius", "Respawn radius", "10"}, 0, 10000},
    {{"maxEntityCramming", "max_entity_cramming", "Entity cramming limit", "24"}, 0, 10000},
    {{"maxCommandChainLength", "max_command_sequence_length", "Command chain limit", "65536"}, 0, 1000000},
    {{"snowAccumulationHeight", "max_snow_accumulation_height", "Snow accumulation height", "1"}, 0, 8},
}};

// The doMobLoot row gives "minecraft:mob_drops" when namespaced and "doMobLoot" otherwise.
std::string rule_key(const RuleRow& row, bool namespaced) {
    return namespaced ? "minecraft:" + std::string(row.snake) : std::string(row.camel);
}

SchemaEntry boolean_entry(const RuleRow& row, bool namespaced, std::string_view note) {
    return {.key = rule_key(row, namespaced),
            .label = std::string(row.label),
            .kind = "boolean",
            .default_value = std::string(row.default_value),
            .note = std::string(note)};
}

// The older name set leaves out rules that its versions did not have yet.
bool keep_for_version(std::string_view camel, const SchemaVersion& v) {
    // Looks at the minor number alone, which works because callers ask only about versions with
    // the older names. 1.18.2 loses both rules, 1.19 has them.
    if (camel == "doVinesSpread" || camel == "doWardenSpawning") return v.minor > 18;
    if (camel == "globalSoundEvents" || camel == "waterSourceConversion" || camel == "lavaSourceConversion") {
        // 1.19.2 is left out, 1.19.3 passes by its patch number and 1.20 by its minor number.
        return v.minor > 19 || (v.minor == 19 && v.patch > 2);
    }
    if (camel == "snowAccumulationHeight") return v.minor > 19 || (v.minor == 19 && v.patch > 3);
    // A rule without a check above is offered for every version of the older name set, so a new
    // row that came later needs its own check.
    return true;
}

}  // namespace

// A piece that is not a whole number is skipped rather than ending the list, so the pieces after
// it move up: "1.x.5" gives 1, 5.
std::vector<std::uint32_t> version_components(std::string_view version) {
    std::vector<std::uint32_t> parts;
    for (const auto piece : core::split_text(version, '.')) {
        std::uint32_t number = 0;
        const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), number);
        // from_chars stops at the first character that is no digit and still reports success, so
        // the end is compared too: "5-rc1" reads 5 but ends at the hyphen and is dropped. A number
        // too large for 32 bits sets the error and is dropped as well.
        if (!piece.empty() && error == std::errc() && end == piece.data() + piece.size()) parts.push_back(number);
    }
    return parts;
}

// "1.21" becomes 1, 21, 0 and so counts as older than 1.21.9. A text without any number becomes 0,
// 0, 0 and is treated as an old version.
SchemaVersion schema_version(std::string_view version) {
    const auto parts = version_components(version);
    auto at = [&](std::size_t i) { return i < parts.size() ? parts[i] : 0u; };
    return {at(0), at(1), at(2)};
}

bool uses_namespaced_game_rules(std::string_view version) {
    const auto v = schema_version(version);
    // 1.21.10 fails and 1.21.11 passes by its patch number, 1.22 by its minor number and 26.1 by
    // its major number.
    return v.major > 25 || (v.major == 1 && (v.minor > 21 || (v.minor == 21 && v.patch >= 11)));
}

bool pvp_is_server_property(std::string_view version) {
    const auto v = schema_version(version);
    // Flips at 1.21.9, two patches before the names change, so 1.21.9 and 1.21.10 answer false
    // here and false in uses_namespaced_game_rules too.
    return !(v.major > 25 || (v.major == 1 && (v.minor > 21 || (v.minor == 21 && v.patch >= 9))));
}

std::vector<SchemaEntry> game_rule_schema(std::string_view version) {
    const bool namespaced = uses_namespaced_game_rules(version);
    const auto v = schema_version(version);
    std::vector<SchemaEntry> rules;
    for (const auto& row : boolean_rules) {
        // The namespaced test must come first: 26.1 has minor number 1, which keep_for_version
        // would take for a version before 1.19 and drop rules for.
        if (namespaced || keep_for_version(row.camel, v)) rules.push_back(boolean_entry(row, namespaced, applied_note));
    }
    if (namespaced || !pvp_is_server_property(version)) {
        for (const auto& row : later_boolean_rules) rules.push_back(boolean_entry(row, namespaced, ""));
    }
    if (namespaced) {
        // The fire rule is a number in one name set and a boolean in the other, so it cannot be a
        // shared table row.
        rules.push_back({.key = "minecraft:fire_spread_radius_around_player",
                         .label = "Fire spread radius",
                         .kind = "number",
                         .default_value = "128",
                         .min = -1,
                         .max = 100000,
                         .note = "0 disables fire spreading; -1 also allows fire without players nearby."});
    } else {
        rules.push_back({.key = "doFireTick", .label = "Fire spreading", .kind = "boolean", .default_value = "true"});
    }
    for (const auto& row : number_rules) {
        // Of the number rules, only snowAccumulationHeight has a version check, so it alone can be
        // skipped here.
        if (!namespaced && !keep_for_version(row.names.camel, v)) continue;
        rules.push_back({.key = rule_key(row.names, namespaced),
                         .label = std::string(row.names.label),
                         .kind = "number",
                         .default_value = std::string(row.names.default_value),
                         .min = row.min,
                         .max = row.max});
    }
    return rules;
}

}  // namespace ruvo::server
