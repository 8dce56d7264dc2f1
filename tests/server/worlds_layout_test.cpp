/*
 * Checks how a world folder is carried from one server software's layout to another, and what is
 * built on that: the copy made for other software, the re-rooting of its datapack records and the
 * zip export. The fixtures lay out a small server below a temporary folder, with short marker
 * texts in place of real region data. Most tests then compare the list of resulting files, so a
 * file that is lost, misplaced or added by mistake shows up. Others compare the exact refusal text
 * and check that the source or the target was left alone.
 */
#include "server/worlds/layout_migration.hpp"

#include <sstream>

#include <gtest/gtest.h>

#include "server/worlds/world_copy.hpp"
#include "server/worlds/world_export.hpp"
#include "server/worlds/world_list.hpp"
#include "support/result_text.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"
#include "worlds_server_fixture.hpp"
#include "worlds_session_lock.hpp"

namespace ruvo::server {
namespace {

using test::error_of;
using WorldFiles = std::vector<std::string>;

// SetUp writes one marker file per dimension: the overworld inside `world`, the nether and the end
// in sibling folders. The file list of the stage then tells which of them a migration brought
// along.
class LayoutMigration : public test::TempDirTest {
protected:
    test::LocalServerFolder server{temp};
    std::filesystem::path stage = temp / "stage";
    void SetUp() override {
        server.world("world");
        temp.write("servers/local/world/region/r.0.0.mca", "overworld");
        temp.write("servers/local/world_nether/DIM-1/region/r.0.0.mca", "nether");
        // A second level.dat beside the main one. The expected lists hold a single level.dat, and
        // this text is read back at the end of the table test to prove that the sibling was not
        // changed.
        temp.write("servers/local/world_nether/level.dat", "sibling's own");
        temp.write("servers/local/world_the_end/DIM1/region/r.0.0.mca", "end");
        // Sits at the long path under `dimensions/`, so a migration that relocates the rules can
        // be told from one that copies the world as it is.
        temp.write("servers/local/world/dimensions/minecraft/overworld/data/minecraft/game_rules.dat", "rules");
    }
    // Returns the sorted-out result as relative file paths, or passes the migration's error on.
    // Every call reads the same source and fills a new stage, which is what lets the table run its
    // cases in any order.
    Result<WorldFiles> migrate(std::string_view from, std::string_view to, bool flag) {
        // Files left from an earlier case would otherwise be listed as output of this one.
        std::filesystem::remove_all(stage);
        std::filesystem::create_directories(stage);
        if (auto done = world_layout_migration(server / "world", stage, from, to, flag); !done) return fail(done.error());
        return test::files_below(stage);
    }
};

// Three outcomes besides refusal: `own` is the world folder as it stands, `merged` adds DIM-1 and
// DIM1 from the sibling folders, and `moved` has the rules file under `data/minecraft` instead of
// `dimensions/minecraft/overworld/data/minecraft`.
TEST_F(LayoutMigration, ConvertsEachCaseOfTheLayoutTable) {
    const WorldFiles own = {"dimensions/minecraft/overworld/data/minecraft/game_rules.dat", "level.dat", "region/r.0.0.mca"};
    const WorldFiles merged = {"DIM-1/region/r.0.0.mca", "DIM1/region/r.0.0.mca",
                          "dimensions/minecraft/overworld/data/minecraft/game_rules.dat", "level.dat", "region/r.0.0.mca"};
    const WorldFiles moved = {"data/minecraft/game_rules.dat", "level.dat", "region/r.0.0.mca"};
    // Rows read from, flag, to. The flag alone can change the answer: spigot to spigot gives
    // `merged` without it and `own` with it, and spigot to vanilla, accepted without it, is
    // refused with it.
    const struct {
        const char* from;
        bool flag;
        const char* to;
        std::optional<WorldFiles> expected;  // none: refused
    } cases[] = {
        {"paper", false, "spigot", std::nullopt}, {"paper", false, "vanilla", merged}, {"spigot", false, "paper", merged},
        {"spigot", false, "spigot", merged},      {"paper", true, "paper", own},       {"paper", true, "spigot", std::nullopt},
        {"paper", true, "fabric", moved},         {"spigot", true, "spigot", own},     {"spigot", true, "vanilla", std::nullopt},
        {"vanilla", false, "forge", own},         {"vanilla", true, "spigot", std::nullopt}, {"vanilla", true, "paper", own},
    };
    for (const auto& c : cases) {
        auto result = migrate(c.from, c.to, c.flag);
        const auto label = std::string(c.from) + " → " + c.to + (c.flag ? " (26+)" : "");
        // Refused rows have no file list, so the loop must go on before `expected` is
        // dereferenced.
        if (!c.expected) {
            EXPECT_EQ(error_of(result), std::string(manual_migration_text)) << label;
            continue;
        }
        ASSERT_TRUE(result) << label << ": " << result.error();
        EXPECT_EQ(*result, *c.expected) << label;
    }
    EXPECT_EQ(test::TempDir::read(server / "world_nether/level.dat"), "sibling's own") << "the source is untouched";
}

// The same nether folder beside the world is merged as long as it is the only one, and refused
// once the world holds a DIM-1 of its own, since the two cannot both become DIM-1.
TEST_F(LayoutMigration, RefusesADimensionBothInsideAndBesideTheWorld) {
    std::filesystem::remove_all(server / "world_the_end");
    auto only_nether = migrate("spigot", "vanilla", false);
    ASSERT_TRUE(only_nether) << only_nether.error();
    // With the end's folder removed, the nether's region file is the one entry that starts with
    // DIM; a missing sibling is no error.
    EXPECT_EQ(std::ranges::count_if(*only_nether, [](const auto& f) { return f.starts_with("DIM"); }), 1);

    // `world_nether` still exists from SetUp, so the nether is now present twice.
    temp.write("servers/local/world/DIM-1/region/r.0.0.mca", "bundled");
    EXPECT_EQ(error_of(migrate("spigot", "vanilla", false)),
              "Both bundled and separate dimension files exist. Export a verified backup and resolve this layout before "
              "migrating.");
}

// A JVM takes the lock, as the game would. Source and target software are the same, so the layout
// gives no reason to refuse and the lock must be the cause.
TEST_F(LayoutMigration, RefusesAWorldTheGameHoldsOpen) {
    if (!test::have_jdk()) GTEST_SKIP() << "no Java 17 JDK";
    temp.write("servers/local/world/session.lock", "x");
    const test::JvmSessionLock game(server / "world/session.lock");
    EXPECT_EQ(error_of(migrate("vanilla", "vanilla", false)), std::string(world_in_use_text));
}

TEST_F(LayoutMigration, ACopyForOtherSoftwareIsANewWorldWithItsOwnRecords) {
    // A name far past what a record holds: the record must stay readable.
    server.world("world", std::string(20000, 'N'), 4189, std::nullopt);
    std::filesystem::remove_all(server / "world/dimensions");
    // Only a and b are datapacks of `world`. The record c belongs to another world and d is a
    // plugin, so neither may be duplicated for the copy. b is disabled and has game versions, to
    // show that these fields travel along.
    temp.write("servers/local/ruvo-extensions.json", R"([
      {"project_id":"a","version_id":"1","title":"A","kind":"datapack","engine":"vanilla","world":"world",
       "path":"world/datapacks/a.zip","hash":"h","enabled":true,"requires":[]},
      {"project_id":"b","version_id":"1","title":"B","kind":"datapack","engine":"vanilla","world":"world",
       "path":"world/datapacks/b.zip","hash":"h","enabled":false,"requires":[],"game_versions":["1.21.4"]},
      {"project_id":"c","version_id":"1","title":"C","kind":"datapack","engine":"vanilla","world":"other",
       "path":"other/datapacks/c.zip","hash":"h","enabled":true,"requires":[]},
      {"project_id":"d","version_id":"1","title":"D","kind":"plugin","engine":"paper","world":"world",
       "path":"plugins/d.jar","hash":"h","enabled":true,"requires":[]}])");
    // The requested name has 60 characters and is expected to be cut to 48, like the 20,000
    // character name of the source.
    auto id = copy_world_for_version(server.dir(), server / "world", "spigot", "paper", std::string(60, 'x'));
    ASSERT_TRUE(id) << id.error();
    // The prefix `world-` has 6 characters and 16 more follow, which makes 22.
    EXPECT_TRUE(id->starts_with("world-") && id->size() == 22) << *id;

    // Copying also writes to the source folder: it now has a record naming spigot, the software it
    // came from, while the copy's record names paper.
    auto source = read_world_record(server / "world");
    ASSERT_TRUE(source && *source) << "a source without a record gets one";
    EXPECT_EQ((*source)->name.size(), 48U);
    EXPECT_TRUE((*source)->copied);
    EXPECT_EQ((*source)->engine, "spigot");
    EXPECT_EQ((*source)->min_y, -64);
    auto copy = read_world_record(server / *id);
    ASSERT_TRUE(copy && *copy);
    EXPECT_EQ((*copy)->name, std::string(48, 'x'));
    EXPECT_EQ((*copy)->engine, "paper");
    EXPECT_EQ((*copy)->minecraft_version, "1.21.4");
    EXPECT_TRUE(std::filesystem::exists(server / *id / "DIM-1/region/r.0.0.mca"));
    // Listing reads the records of both worlds, so one written too long to be read back would fail
    // here.
    EXPECT_TRUE(list_worlds(server.dir())) << "every record stays within its reader's limit";

    auto records = load_extension_records(server.dir());
    ASSERT_TRUE(records);
    // Four original records plus the copies of a and b, appended in their order at indexes 4 and
    // 5.
    ASSERT_EQ(records->size(), 6U);
    EXPECT_EQ((*records)[4].path, *id + "/datapacks/a.zip");
    EXPECT_EQ((*records)[4].world, *id);
    EXPECT_EQ((*records)[4].engine, "paper");
    EXPECT_EQ((*records)[5].path, *id + "/datapacks/b.zip");
    EXPECT_EQ((*records)[5].game_versions, std::vector<std::string>{"1.21.4"});
    EXPECT_FALSE((*records)[5].enabled);
}

// Covers the three outcomes: records that don't concern the world are passed over, a path outside
// the world is an error, and a proper path gets the new world's folder.
TEST(OwnedDatapackPaths, AreReRootedOrRefused) {
    test::TempDir temp;
    const auto record = [](std::string kind, std::optional<std::string> world, std::string path) {
        return Extension{.project_id = "p", .title = "T", .kind = std::move(kind), .engine = "vanilla",
                         .world = std::move(world), .path = std::move(path)};
    };
    // One record has the right world but is a plugin, the other is a datapack of another world.
    // Both are skipped without an error, giving an empty list.
    auto none = check_owned_datapack_path({record("plugin", "world", "plugins/x.jar"), record("datapack", "other", "other/datapacks/x")},
                                          "world", "T", "paper", temp.path());
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    // The record claims `world` while its path lies under `other/`, a contradiction that refuses
    // the whole call.
    EXPECT_EQ(error_of(check_owned_datapack_path({record("datapack", "world", "other/datapacks/x.zip")}, "world", "T",
                                                 "paper", temp.path())),
              "Invalid owned datapack path.");
    auto moved = check_owned_datapack_path({record("datapack", "world", "world/datapacks/pack.zip")}, "world", "T",
                                           "paper", temp.path());
    ASSERT_TRUE(moved);
    // Only the leading folder changes: `world/datapacks/pack.zip` becomes `T/datapacks/pack.zip`.
    EXPECT_EQ(moved->front().path, "T/datapacks/pack.zip");
}

// The zip lies outside the server folder, so the checks on that folder's contents see only what
// the export itself leaves there.
class WorldExport : public test::TempDirTest {
protected:
    test::LocalServerFolder server{temp};
    std::filesystem::path zip = temp / "out.zip";
    // `zipinfo -1` prints one entry name per line. Sorting makes the comparison independent of the
    // order in which files were packed.
    WorldFiles entries() {
        const auto listing = test::run_tool_ok({"zipinfo", "-1", zip.string()});
        WorldFiles out;
        std::istringstream lines(listing);
        for (std::string line; std::getline(lines, line);) out.push_back(line);
        std::ranges::sort(out);
        return out;
    }
};

// Names in the archive start at the world's content, with no `world/` in front. The lock file, the
// logs and the empty datapacks folder must all be absent.
TEST_F(WorldExport, PacksWorldEntriesOnlyAtTheRoot) {
    server.world("world");
    temp.write("servers/local/world/region/r.0.0.mca", "region");
    temp.write("servers/local/world/session.lock", "x");
    temp.write("servers/local/world/level.dat_old", "old");
    temp.write("servers/local/world/icon.png", "png");
    temp.write("servers/local/world/logs/latest.log", "not world content");
    std::filesystem::create_directories(server / "world/datapacks");
    ASSERT_TRUE(export_world_files(server.dir(), "world", zip));
    test::run_tool_ok({"unzip", "-tq", zip.string()});
    EXPECT_EQ(entries(), (WorldFiles{"icon.png", "level.dat", "level.dat_old", "region/r.0.0.mca"}));
    EXPECT_EQ(test::names_in(server.dir()), (WorldFiles{"ruvo-server.json", "server.jar", "server.properties", "world"}))
        << "the staging folder is gone";
}

// An existing target and a target in a missing folder give the same text, and the existing file
// keeps its contents.
TEST_F(WorldExport, NeverOverwritesAndRefusesNonWorldsBeforeStaging) {
    server.world("world");
    temp.write("out.zip", "keep me");
    EXPECT_EQ(error_of(export_world_files(server.dir(), "world", zip)), std::string(export_exists_text));
    EXPECT_EQ(test::TempDir::read(zip), "keep me");
    EXPECT_EQ(error_of(export_world_files(server.dir(), "world", temp / "missing/dir/out.zip")), std::string(export_exists_text));

    // A folder without level.dat is no world; the error is the one for the missing file, and no
    // zip is created.
    std::filesystem::create_directories(server / "empty");
    EXPECT_NE(error_of(export_world_files(server.dir(), "empty", temp / "new.zip")).find("No such file"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(temp / "new.zip"));
    // The four entries of a server with one world, plus the `empty` folder made above.
    EXPECT_EQ(test::names_in(server.dir()).size(), 5U) << "no staging folder left";
}

// The server is already on 26.1, but the record says the world last ran on 1.21.4. The record has
// to decide: judged by the server's version, the world would count as new layout and its nether in
// the sibling folder would be left out.
TEST_F(WorldExport, ASpigotWorldLastRunBefore26KeepsItsNetherOnANewerServer) {
    server.configure("26.1", "spigot");
    server.world("world");
    server.record("world", {.id = "world", .name = "W", .world_type = "minecraft:normal", .copied = true,
                            .engine = "spigot", .minecraft_version = "1.21.4"});
    temp.write("servers/local/world_nether/DIM-1/region/r.0.0.mca", "nether");
    ASSERT_TRUE(export_world_files(server.dir(), "world", zip));
    const auto names = entries();
    EXPECT_NE(std::ranges::find(names, "DIM-1/region/r.0.0.mca"), names.end());
}

}  // namespace
}  // namespace ruvo::server
