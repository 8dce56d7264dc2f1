/*
 * Checks how the worlds of a server folder are found and described, and how one of them is made
 * active. A summary is put together from several places: level.dat, the world's own record, the
 * shared versions file and the level name in server.properties. Selecting a world writes that
 * level name, which is what listing then reads to mark the active world and put it first. Some
 * selections first make a converted copy and activate that instead.
 */
#include "server/worlds/world_list.hpp"

#include <gtest/gtest.h>

#include "server/worlds/world_select.hpp"
#include "support/result_text.hpp"
#include "support/temp_dir.hpp"
#include "worlds_server_fixture.hpp"

namespace ruvo::server {
namespace {

using test::error_of;

class WorldList : public test::TempDirTest {
protected:
    test::LocalServerFolder server{temp};
    // Throws on failure because gtest's ASSERT macros cannot be used in a function that returns a
    // value; gtest reports the exception as a failed test.
    std::vector<WorldSummary> list() {
        auto worlds = list_worlds(server.dir());
        if (!worlds) throw std::runtime_error(worlds.error());
        return *worlds;
    }
};

TEST_F(WorldList, ListsTheActiveWorldBeforeTheServerMadeIt) {
    EXPECT_EQ(list(), (std::vector<WorldSummary>{{.id = "world", .name = "world", .active = true, .minecraft_version = "1.21.4"}}));
    // Fixes the serialised form as well: values that are not known are written as null, not left
    // out, and the keys keep this order.
    EXPECT_EQ(json::write_record_compact(list().front()),
              R"({"id":"world","name":"world","active":true,"generated":false,"seed":null,"data_version":null,)"
              R"("minecraft_version":"1.21.4","min_y":null,"height":null})");
}

// The folders differ in where their details come from, and some must not be listed at all: the
// dimension folder, `plugins`, the symlink and the hidden folder.
TEST_F(WorldList, DescribesEachKindOfWorldFolder) {
    server.properties({{"level-name", "Survival"}});
    server.world("Survival", "My Survival", 4189, 99);
    // Has a record but no level.dat, so it is listed with the recorded values and not as
    // generated.
    server.record("world-00000000000000aa", {.id = "world-00000000000000aa", .name = "Created", .seed = "typed",
                                             .world_type = "minecraft:flat", .min_y = 0, .height = 256,
                                             .minecraft_version = "1.21.1"});
    server.record("imported", {.id = "imported", .name = "Imported", .world_type = "minecraft:normal", .copied = true});
    // The record of `imported` names no version, so the 1.20.6 expected below can come only from
    // this file.
    temp.write("servers/local/ruvo-world-versions.json", R"({"imported": "1.20.6"})");
    server.world("world_nether");            // a Spigot dimension folder: not a world of its own
    server.world("Broken");
    // An unreadable level.dat does not fail the listing; the world stays in it with just its
    // folder name.
    temp.write("servers/local/Broken/level.dat", "not gzip");
    std::filesystem::create_directories(server / "plugins");
    // Points to a perfectly good world, so being a link is the sole reason to skip it.
    std::filesystem::create_directory_symlink(server / "Survival", server / "Linked");
    std::filesystem::create_directories(server / ".hidden");
    temp.write("servers/local/.hidden/level.dat", "x");

    // The active world comes first and the rest follow by name, not by id: Created stands before
    // Imported although its id starts with `world-`. An empty recorded seed stays an empty string,
    // while Broken has no seed at all.
    const std::vector<WorldSummary> expected = {
        {.id = "Survival", .name = "My Survival", .active = true, .generated = true, .seed = "99", .data_version = 4189,
         .minecraft_version = "1.21.4"},
        {.id = "Broken", .name = "Broken"},
        {.id = "world-00000000000000aa", .name = "Created", .seed = "typed", .minecraft_version = "1.21.1", .min_y = 0,
         .height = 256},
        {.id = "imported", .name = "Imported", .seed = "", .minecraft_version = "1.20.6"},
    };
    EXPECT_EQ(list(), expected);
}

// The level name is matched with case: `World` does not claim the folder `world`, so it gets an
// entry of its own and the folder is listed as inactive.
TEST_F(WorldList, ACaseTwinOfLevelNameAddsTheActiveEntryAndABadRecordFailsAll) {
    server.properties({{"level-name", "World"}});
    server.world("world");
    auto worlds = list();
    ASSERT_EQ(worlds.size(), 2U);
    EXPECT_EQ(worlds[0].id, "World");
    EXPECT_TRUE(worlds[0].active);
    EXPECT_FALSE(worlds[1].active);

    // Unlike a broken level.dat, a record without its name fails the whole listing.
    temp.write("servers/local/world/ruvo-world.json", R"({"id":"world"})");
    EXPECT_NE(error_of(list_worlds(server.dir())).find("name"), std::string::npos);
    // Removed so that the next failure can only come from the versions file, which is an array
    // here where an object is expected.
    std::filesystem::remove(server / "world/ruvo-world.json");

    temp.write("servers/local/ruvo-world-versions.json", R"(["1.21.4"])");
    EXPECT_TRUE(error_of(list_worlds(server.dir())).starts_with("Could not read server data: "));
}

class WorldSelection : public test::TempDirTest {
protected:
    test::LocalServerFolder server{temp};
};

// A world with a record brings its seed and type into server.properties, while other keys such as
// motd stay. A world without one changes the level name alone.
TEST_F(WorldSelection, WritesLevelNameAndTheRecordsSeedAndType) {
    server.record("created", {.id = "created", .name = "C", .seed = "", .world_type = "minecraft:amplified"});
    ASSERT_TRUE(select_world_files(server.dir(), "created"));
    auto properties = server.properties();
    EXPECT_EQ(properties["level-name"], "created");
    EXPECT_EQ(properties["level-seed"], "") << "an empty seed is written too";
    EXPECT_EQ(properties["level-type"], "minecraft:amplified");
    EXPECT_EQ(properties["motd"], "A test server");

    server.world("plain");
    // Replaces the properties with just these two keys, so the whole file can be compared after
    // the selection.
    server.properties({{"level-seed", "kept"}, {"level-type", "minecraft:flat"}});
    ASSERT_TRUE(select_world_files(server.dir(), "plain"));
    EXPECT_EQ(server.properties(),
              (std::map<std::string, std::string>{{"level-name", "plain"}, {"level-seed", "kept"}, {"level-type", "minecraft:flat"}}));
}

// The cases are a plain file, a folder with no world in it, a missing name, a path that leaves the
// server folder, and a world recorded for 1.20.1. The final comparison covers them all: not one
// may have touched server.properties.
TEST_F(WorldSelection, RefusesWhatIsNotAWorldOfThisServerAndLeavesPropertiesAlone) {
    const auto before = test::TempDir::read(server / "server.properties");
    temp.write("servers/local/notes.txt", "a file");
    std::filesystem::create_directories(server / "empty");
    server.record("old", {.id = "old", .name = "O", .world_type = "minecraft:normal", .minecraft_version = "1.20.1"});
    const std::pair<const char*, std::string> cases[] = {
        {"notes.txt", std::string(choose_existing_world_text)},
        {"empty", std::string(choose_existing_world_text)},
        {"absent", std::string(choose_existing_world_text)},
        {"../x", "Invalid server file or folder name."},
        {"old", "This world belongs to another Minecraft version. Choose it in the version selector to prepare a "
                "compatible world copy."},
    };
    for (const auto& [id, expected] : cases) EXPECT_EQ(error_of(select_world_files(server.dir(), id)), expected) << id;
    EXPECT_EQ(test::TempDir::read(server / "server.properties"), before);
}

TEST_F(WorldSelection, AWorldOfOtherSoftwareIsSelectedThroughACopy) {
    server.world("paperworld");
    server.record("paperworld", {.id = "paperworld", .name = "P", .world_type = "minecraft:normal", .engine = "paper"});
    ASSERT_TRUE(select_world_files(server.dir(), "paperworld"));
    // The active name is not the one asked for but the id of the new copy. The original remains,
    // hence two worlds in the list.
    const auto active = server.properties()["level-name"];
    EXPECT_TRUE(active.starts_with("world-")) << active;
    auto worlds = list_worlds(server.dir());
    ASSERT_TRUE(worlds);
    ASSERT_EQ(worlds->size(), 2U);
    EXPECT_EQ((*worlds)[0].id, active);
    EXPECT_EQ((*worlds)[0].name, "World software copy");

    // Without level.dat there is nothing to convert: the world itself is selected.
    server.record("ungenerated", {.id = "ungenerated", .name = "U", .world_type = "minecraft:normal", .engine = "paper"});
    ASSERT_TRUE(select_world_files(server.dir(), "ungenerated"));
    EXPECT_EQ(server.properties()["level-name"], "ungenerated");
}

}  // namespace
}  // namespace ruvo::server
