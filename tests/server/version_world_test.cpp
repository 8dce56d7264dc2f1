// The world a staged server of another version gets: a renamed, re-recorded copy with its build
// height and game rules carried over, while the live world is only read.

#include <regex>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "backup_fixture.hpp"
#include "core/random.hpp"
#include "server/files/server_json.hpp"
#include "server/worlds/version_world.hpp"
#include "server/worlds/world_params.hpp"
#include "server/worlds/world_record.hpp"
#include "support/result_text.hpp"
#include "worlds_server_fixture.hpp"

namespace ruvo::test {
namespace {

namespace fs = std::filesystem;

// Both values go into the JSON unquoted, as plain text, so a case can supply something that is no
// integer: "-64.5" becomes a fraction and "\"512\"" a JSON string. Doubled braces come out of fmt
// as single ones.
std::string height_pack(std::string_view min_y, std::string_view height) {
    return fmt::format(R"({{"ultrawarm":false,"min_y":{},"height":{},"logical_height":384}})", min_y, height);
}

// Pairs a live 1.21.4 server with a staged 26.2 server, both vanilla until a test configures them
// anew. The tests fill the live folder, call prepare() and then look into the staged one, either
// by the id that comes back or by listing what was left there.
class VersionWorld : public TempDirTest {
protected:
    // The staged folder lies inside the live one, below a .ruvo-stage- folder with a random token.
    // Later expectations hang on the numbers set here: a world saved at 4189 is older than 4600
    // and passes, one saved at 4700 is refused, and 90 must reappear as the pack_format of a
    // copied height datapack. The level-name makes Castle the selected world, which the
    // missing-folder test relies on.
    VersionWorld()
        : live(temp, "1.21.4", "vanilla"),
          staged(temp, live.dir() / (".ruvo-stage-" + core::random_hex_token()) / "server") {
        staged.configure("26.2", "vanilla");
        staged.server_jar({.version = {{"id", "26.2"},
                                       {"world_version", 4600},
                                       {"pack_version", {{"data_major", 90}, {"data_minor", 1}}}}});
        live.properties({{"level-name", "Castle"}});
    }

    Result<std::string> prepare(std::string_view world) const {
        return server::prepare_world_for_version_change(live.dir(), staged.dir(), world);
    }

    // Throws because ASSERT macros need a function that returns void; GoogleTest reports the
    // exception as a failure of the running test. A read that fails and a folder with no record
    // both end here.
    server::WorldRecord staged_record(const std::string& id) const {
        auto record = server::read_world_record(staged / id);
        if (!record || !*record) throw std::runtime_error("no record");
        return **record;
    }

    // Whatever a failed preparation might leave in the staged server.
    std::vector<std::string> staged_worlds() const {
        // Checks for the prefix of a finished world as well as the staging prefix, so an empty
        // list means that neither a copy nor its half-built folder was left.
        std::vector<std::string> names;
        for (const auto& name : names_in(staged.dir()))
            if (name.starts_with("world-") || name.starts_with(".ruvo-stage-")) names.push_back(name);
        return names;
    }

    // Must stay declared before staged: members are initialised in declaration order, and the
    // staged path is built from live.dir().
    LocalServerFolder live;
    LocalServerFolder staged;
};

TEST_F(VersionWorld, ARecordedWorldBecomesACopyForTheNewVersion) {
    live.world("Castle", "Castle level");
    live.record("Castle", {.id = "Castle", .name = "Castle", .seed = "42", .world_type = "minecraft:amplified",
                           .min_y = -128, .height = 512, .engine = "vanilla", .minecraft_version = "1.21.4"});
    // A height outside the standard -64 and 384 has to match between the record and this datapack
    // for the copy to be checked in both places: the record read back must say -128 and 512, and
    // the pack.mcmeta must carry the staged server's format.
    temp.write("servers/local/Castle/datapacks/ruvo-world-height/data/minecraft/dimension_type/overworld.json",
               height_pack("-128", "512"));
    temp.write("servers/local/Castle/ruvo-rules.json", R"({"keepInventory":"true","noSuchRule":"1"})");
    // Taken before the preparation and compared at the end, so a changed, added or removed file in
    // the source world would show.
    const auto before = backup_tree_digest(live / "Castle");

    auto id = prepare("Castle");
    ASSERT_TRUE(id) << id.error();
    EXPECT_TRUE(std::regex_match(*id, std::regex("world-[0-9a-f]{16}")));
    const auto record = staged_record(*id);
    EXPECT_EQ(record.name, "Castle (26.2)");
    EXPECT_EQ(record.id, *id);
    EXPECT_EQ(record.seed, "42");
    EXPECT_EQ(record.world_type, "minecraft:amplified");
    EXPECT_EQ(record.minecraft_version, "26.2");
    EXPECT_EQ(record.engine, "vanilla");
    EXPECT_EQ((std::pair{record.min_y, record.height}), (std::pair{-128, 512}));
    // The datapack speaks the new server's pack format.
    const auto mcmeta = nlohmann::json::parse(TempDir::read(staged / *id / "datapacks/ruvo-world-height/pack.mcmeta"));
    EXPECT_EQ(mcmeta["pack"]["pack_format"], 90);
    // keepInventory arrives under its 26.2 name, while noSuchRule, which has no counterpart, is
    // dropped and does not fail the preparation.
    EXPECT_EQ(server::read_server_json_bounded(staged / *id / "ruvo-rules.json").value(),
              (server::StringMap{{"minecraft:keep_inventory", "true"}}));
    EXPECT_EQ(staged.properties().at("level-name"), *id);
    EXPECT_EQ(backup_tree_digest(live / "Castle"), before);
}

// With no record, the name comes from the level data, or is "World" when that is empty. The suffix
// " (26.2)" takes 7 characters, so 45 letters would give 52; cutting at 48 leaves room for just "
// (2".
TEST_F(VersionWorld, AWorldWithoutRecordIsNamedFromItsLevelData) {
    const struct {
        std::string level_name;
        std::string expected;
    } cases[] = {
        {"", "World (26.2)"},
        {"Island", "Island (26.2)"},
        // The version counts against the 48 characters.
        {std::string(45, 'L'), std::string(45, 'L') + " (2"},
    };
    for (const auto& c : cases) {
        // Each case needs a fresh source folder. Copies from earlier cases stay in the staged
        // server, which does no harm because the record is read by the id just returned.
        fs::remove_all(live / "Castle");
        live.world("Castle", c.level_name, 4189, 99);
        auto id = prepare("Castle");
        ASSERT_TRUE(id) << id.error();
        const auto record = staged_record(*id);
        EXPECT_EQ(record.name, c.expected);
        EXPECT_EQ(record.seed, "99");
        EXPECT_TRUE(record.copied);
        // No height datapack was written, so the standard range is recorded.
        EXPECT_EQ((std::pair{record.min_y, record.height}), (std::pair{-64, 384}));
        EXPECT_EQ(TempDir::read(staged / *id / "ruvo-rules.json"), "{}") << "always written";
    }
}

TEST_F(VersionWorld, AMissingFolderIsANewWorldOnlyWhenItIsTheSelectedOne) {
    EXPECT_EQ(error_of(prepare("Elsewhere")), server::source_world_gone_text);
    // The live folder has no Castle either, but its level-name points there, so the selected world
    // simply has not been made yet. Elsewhere is not selected, so its absence is an error.
    auto id = prepare("Castle");
    ASSERT_TRUE(id) << id.error();
    EXPECT_EQ(staged_record(*id).name, "New world");
    EXPECT_EQ(staged_record(*id).minecraft_version, "26.2");
    EXPECT_EQ(staged.properties().at("level-name"), *id);
}

// The height texts separate two failures. 4294967296 is a 64-bit integer that does not fit in 32
// bits, hence "Invalid"; a fraction, a string or 18446744073709551615, which is beyond signed 64
// bits, counts as "Missing". 500 is an integer but no multiple of 16, as 496 and 512 are.
TEST_F(VersionWorld, RefusalsLeaveNothingInTheStagedServer) {
    const struct {
        std::string name;
        std::string pack;  // the height datapack's overworld.json, when not empty
        int data_version;
        std::string text;
    } cases[] = {
        {"fractional min_y", height_pack("-64.5", "512"), 4189, "Missing custom minimum Y."},
        {"min_y past 32 bits", height_pack("4294967296", "512"), 4189, "Invalid custom minimum Y."},
        {"min_y past 64 bits", height_pack("18446744073709551615", "512"), 4189, "Missing custom minimum Y."},
        {"height as text", height_pack("-128", "\"512\""), 4189, "Missing custom build height."},
        {"height past 32 bits", height_pack("-128", "-2147483649"), 4189, "Invalid custom build height."},
        {"height off the grid", height_pack("-128", "500"), 4189, std::string(server::world_height_text)},
        {"saved by a newer version", "", 4700,
         "This world was saved by a newer Minecraft version. Choose a new world or an older world copy; downgrading "
         "this save could corrupt it."},
    };
    for (const auto& c : cases) {
        fs::remove_all(live / "Castle");
        live.world("Castle", "Castle", c.data_version);
        if (!c.pack.empty())
            temp.write("servers/local/Castle/datapacks/ruvo-world-height/data/minecraft/dimension_type/overworld.json",
                       c.pack);
        EXPECT_EQ(error_of(prepare("Castle")), c.text) << c.name;
        EXPECT_EQ(staged_worlds(), std::vector<std::string>{}) << c.name;
    }
    // A selected world whose folder exists without a level.dat is not taken for a new world: the
    // region file shows there is something that would be lost from view, so the user must choose a
    // source.
    fs::remove_all(live / "Castle");
    temp.write("servers/local/Castle/region/r.0.0.mca", "region");
    EXPECT_EQ(error_of(prepare("Castle")), server::choose_source_world_text);
}

TEST_F(VersionWorld, ASiblingLayoutWorldKeepsItsDimensionsByItsOwnVersion) {
    // The live Spigot server is already at 26, but the world was last run at 1.21.4: its Nether
    // still lies in the sibling folder and must come along.
    live.configure("26.1", "spigot");
    // The fixture staged a vanilla server; keeping Spigot on both sides leaves the dimension
    // folders as the one thing under test.
    staged.configure("26.2", "spigot");
    live.world("Castle");
    live.record("Castle", {.id = "Castle", .name = "Castle", .world_type = "minecraft:normal", .engine = "spigot",
                           .minecraft_version = "1.21.4"});
    temp.write("servers/local/Castle_nether/DIM-1/region/r.0.0.mca", "nether");
    auto id = prepare("Castle");
    ASSERT_TRUE(id) << id.error();
    // The file moves from Castle_nether/DIM-1 into DIM-1 of the copy itself.
    EXPECT_EQ(TempDir::read(staged / *id / "DIM-1/region/r.0.0.mca"), "nether");
}

// Rules are translated in both directions, and a rule with no known name is dropped even when both
// versions are equal, as madeUp shows. In the last case std::map yields keepInventory before
// minecraft:keep_inventory, since k sorts before m, so "false" is written last and stays.
TEST(TranslateGameRules, RulesTakeTheNewVersionsNames) {
    const struct {
        std::map<std::string, std::string> saved;
        std::string from;
        std::string to;
        std::map<std::string, std::string> expected;
    } cases[] = {
        {{{"keepInventory", "true"}}, "1.20.1", "26.2", {{"minecraft:keep_inventory", "true"}}},
        {{{"minecraft:keep_inventory", "false"}}, "26.2", "1.20.1", {{"keepInventory", "false"}}},
        // A saved name without its namespace still finds the old entry.
        {{{"keep_inventory", "true"}}, "26.2", "1.20.1", {{"keepInventory", "true"}}},
        {{{"spawnRadius", "5"}}, "1.21.4", "26.2", {{"minecraft:respawn_radius", "5"}}},
        {{{"keepInventory", "true"}, {"madeUp", "x"}}, "1.21.4", "1.21.4", {{"keepInventory", "true"}}},
        // Two saved names for one rule: the later name in byte order wins.
        {{{"keepInventory", "true"}, {"minecraft:keep_inventory", "false"}},
         "1.21.4",
         "26.2",
         {{"minecraft:keep_inventory", "false"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(server::translate_game_rules(c.saved, c.from, c.to), c.expected) << c.from << " to " << c.to;
    }
}

}  // namespace
}  // namespace ruvo::test
