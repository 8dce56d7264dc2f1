/*
 * Pins the rule table offered for a game version and the name suggestions read from a server
 * folder. A version string is split into numbers, and those numbers decide which rules exist and
 * whether their keys carry the "minecraft:" prefix. The schema tests check sizes, key spelling and
 * fixed positions, so adding, removing or moving a rule shows up here. The player list tests write
 * small JSON files into a temporary folder and compare the whole result, order included.
 */
#include "server/files/game_rule_schema.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server/files/player_suggestions.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::server {
namespace {

TEST(VersionComponents, KeepsOnlyWholeNumberPieces) {
    // A piece that is not a plain unsigned 32-bit number is dropped, not turned into zero, and the
    // pieces after it still count. So "4294967296.1", one above the maximum, gives {1}, and
    // "+1.-2.3" gives {3} because signs are refused.
    const std::vector<std::pair<std::string, std::vector<std::uint32_t>>> cases{
        {"1.21.10", {1, 21, 10}},   {"26.1", {26, 1}},         {"1.21.5-rc1", {1, 21}},
        {"1.21.11-pre1", {1, 21}}, {"snapshot", {}},          {"", {}},
        {"1..2", {1, 2}},          {"4294967295.1", {4294967295u, 1}}, {"4294967296.1", {1}},
        {"+1.-2.3", {3}},
    };
    for (const auto& [text, parts] : cases) EXPECT_EQ(version_components(text), parts) << text;
}

TEST(GameRuleSchema, PicksNamesAndRulesByVersion) {
    struct Case {
        std::string version;
        std::size_t count;
        bool namespaced;
        bool pvp;
        bool fire_tick;
        bool snow;
    };
    // Rows sit on both sides of each change, such as 1.21.10 and 1.21.11. A pre-release loses its
    // last piece: "1.21.11-pre1" becomes {1, 21}, which ranks below 1.21.9 and gets the 35 older
    // rules. "nightly" has no numbers at all and falls to the smallest set, 29.
    const std::vector<Case> cases{
        {"1.21.11", 39, true, true, false, true},   {"1.22", 39, true, true, false, true},
        {"26.1", 39, true, true, false, true},      {"1.21.9", 39, false, true, true, true},
        {"1.21.10", 39, false, true, true, true},   {"1.21.8", 35, false, false, true, true},
        {"1.20.4", 35, false, false, true, true},   {"1.19.4", 35, false, false, true, true},
        {"1.19.3", 34, false, false, true, false},  {"1.19.2", 31, false, false, true, false},
        {"1.19", 31, false, false, true, false},    {"1.18.2", 29, false, false, true, false},
        {"1.21.11-pre1", 35, false, false, true, true}, {"nightly", 29, false, false, true, false},
    };
    for (const auto& c : cases) {
        const auto rules = game_rule_schema(c.version);
        EXPECT_EQ(rules.size(), c.count) << c.version;
        EXPECT_EQ(uses_namespaced_game_rules(c.version), c.namespaced) << c.version;
        auto has = [&](std::string_view key) {
            return std::ranges::any_of(rules, [&](const SchemaEntry& e) { return e.key == key; });
        };
        const std::string pvp = c.namespaced ? "minecraft:pvp" : "pvp";
        EXPECT_EQ(has(pvp), c.pvp) << c.version;
        EXPECT_EQ(has("doFireTick"), c.fire_tick) << c.version;
        EXPECT_EQ(has(c.namespaced ? "minecraft:max_snow_accumulation_height" : "snowAccumulationHeight"), c.snow)
            << c.version;
        // Comparing this with the flag works both ways: a newer list may hold no bare key, and an
        // older list must hold at least one.
        const bool all_prefixed =
            std::ranges::all_of(rules, [](const SchemaEntry& e) { return e.key.starts_with("minecraft:"); });
        EXPECT_EQ(all_prefixed, c.namespaced) << c.version;
    }
}

TEST(GameRuleSchema, CarriesEachRulesKindBoundsAndNote) {
    const auto older = game_rule_schema("1.20.1");
    EXPECT_EQ(older.front(), (SchemaEntry{.key = "keepInventory",
                                          .label = "Keep inventory on death",
                                          .kind = "boolean",
                                          .default_value = "false",
                                          .note = "Applied on the running server and saved as a per-world startup preference."}));
    EXPECT_EQ(older.back().key, "snowAccumulationHeight");
    // Counted from the end, so appending a rule after this one breaks the index. Its maximum is
    // 101, not 100.
    const auto sleeping = older[older.size() - 6];
    EXPECT_EQ(sleeping.key, "playersSleepingPercentage");
    EXPECT_EQ(sleeping.max, 101);
    const auto newer = game_rule_schema("26.1");
    const auto fire = newer[32];
    EXPECT_EQ(fire.key, "minecraft:fire_spread_radius_around_player");
    EXPECT_EQ(fire.kind, "number");
    EXPECT_EQ(fire.min, -1);
    EXPECT_EQ(fire.max, 100000);
    EXPECT_EQ(newer[28].key, "minecraft:pvp");
    EXPECT_EQ(newer[28].note, "");
    // Unused fields are still written out: zero bounds, an empty options list and an empty note.
    // The default_value member appears under the key "default".
    EXPECT_EQ(json::write_record_compact(newer[28]),
              R"({"key":"minecraft:pvp","label":"Player versus player","kind":"boolean","default":"true","min":0,"max":0,"options":[],"note":""})");
}

TEST(ReadPlayerListFiles, GivesSelectorsThenDistinctValidNamesInFileOrder) {
    test::TempDir dir;
    // "Late" is entry 257. The 256 entries before it add just one distinct name, yet "Late" is
    // missing from the result, so the limit counts entries read and not names kept.
    std::string many = "[";
    for (int i = 0; i < 256; ++i) many += R"({"name":"x"},)";
    many += R"({"name":"Late"}])";
    // One entry for each reason to drop a name: a repeat, a space, 17 characters, empty text, a
    // number, a bare string instead of an object, and letters outside ASCII. "steve" in the next
    // file survives beside "Steve" because duplicates are compared with case.
    dir.write("whitelist.json", R"([{"uuid":"a","name":"Steve"},{"name":"Alex"},{"name":"Steve"},
        {"name":"has space"},{"name":"seventeen_chars__"},{"name":""},{"name":7},"Notch",{"name":"Ünï"}])");
    dir.write("ops.json", R"([{"name":"Alex"},{"name":"steve"},{"name":"Op_1"}])");
    dir.write("usercache.json", many);
    EXPECT_EQ(read_player_list_files(dir.path()),
              (std::vector<std::string>{"@a", "@p", "@s", "@e", "@r", "Steve", "Alex", "steve", "Op_1", "x"}));
}

TEST(ReadPlayerListFiles, SkipsFilesItCannotRead) {
    test::TempDir dir;
    dir.write("whitelist.json", "[{\"name\":\"Steve\"");
    dir.write("ops.json", R"({"name":"NotAList"})");
    // The padding is legal JSON whitespace, so only the size, just over 1 MiB, can make this file
    // be skipped.
    dir.write("usercache.json", "[{\"name\":\"Big\"}" + std::string(1048576, ' ') + "]");
    EXPECT_EQ(read_player_list_files(dir.path()), (std::vector<std::string>{"@a", "@p", "@s", "@e", "@r"}));
    // A missing folder is no error either; the five selectors still come back.
    EXPECT_EQ(read_player_list_files(dir / "missing"), (std::vector<std::string>{"@a", "@p", "@s", "@e", "@r"}));
}

}  // namespace
}  // namespace ruvo::server
