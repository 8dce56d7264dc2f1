/*
 * Covers the making of worlds from parameters and from outside sources. Names, seeds, types and
 * heights are validated first; then create_world_files and import_world_files build a world folder
 * in the server, write its record and point level-name at it. Imports take a folder or a ZIP
 * archive, leave out what does not belong to a world and refuse sources that are newer, linked, in
 * use or laid out wrongly for the server software. After failures the tests look for leftover
 * world and staging folders, since a refused request must leave neither.
 */
#include "server/worlds/world_create.hpp"

#include <gtest/gtest.h>

#include "server/worlds/height_datapack.hpp"
#include "server/worlds/world_params.hpp"
#include "support/result_text.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"
#include "worlds_nbt_fixtures.hpp"
#include "worlds_server_fixture.hpp"
#include "worlds_session_lock.hpp"

namespace ruvo::server {
namespace {

using test::error_of;

// The height cases probe both ends of the range. -2032 with 4064 ends at 2032 and passes, as does
// 2016 with 16; -2016 with 4064 would end at 2048 and is refused although each number is
// acceptable alone. Heights of 8 and a minimum of -63 fail the multiple of 16. Among the names, 16
// + 2 + 30 makes 48 characters but 50 bytes, because each accented letter takes two bytes in
// UTF-8.
TEST(WorldParams, FollowTheNameSeedTypeAndHeightRules) {
    const std::string name_text(world_name_seed_text), height_text(world_height_text);
    const struct {
        std::string name, seed, type;
        std::int32_t min_y, height;
        std::string expected;
    } cases[] = {
        {std::string(48, 'n'), "", "minecraft:normal", -64, 384, "(success)"},
        {std::string(49, 'n'), "", "minecraft:normal", -64, 384, name_text},
        {std::string(16, 'n') + "\u00e9\u00e9" + std::string(30, 'n'), "", "minecraft:normal", -64, 384, "(success)"},  // characters, not bytes
        {"   ", "", "minecraft:normal", -64, 384, name_text},
        {"a\tb", "", "minecraft:normal", -64, 384, name_text},
        {" " + std::string(47, 'n') + " ", "", "minecraft:normal", -64, 384, name_text},  // the spaces count
        {"n", std::string(128, 's'), "minecraft:normal", -64, 384, "(success)"},
        {"n", std::string(129, 's'), "minecraft:normal", -64, 384, name_text},
        {"n", "a\x7f", "minecraft:normal", -64, 384, name_text},
        {"n", "", "minecraft:Normal", -64, 384, height_text},
        {"n", "", "minecraft:large_biomes", -2032, 4064, "(success)"},
        {"n", "", "minecraft:flat", -2016, 4064, height_text},
        {"n", "", "minecraft:flat", 2016, 16, "(success)"},
        {"n", "", "minecraft:flat", -2048, 256, height_text},
        {"n", "", "minecraft:flat", 0, 4080, height_text},
        {"n", "", "minecraft:flat", 0, 8, height_text},
        {"n", "", "minecraft:flat", -63, 384, height_text},
    };
    for (const auto& c : cases)
        EXPECT_EQ(error_of(validate_world_params(c.name, c.seed, c.type, c.min_y, c.height)), c.expected)
            << c.name.size() << " " << c.seed.size() << " " << c.type << " " << c.min_y << " " << c.height;
}

// Values from a level file are adapted, not refused: a long name is cut to 48 characters, while a
// seed that is too long or has a control character becomes empty. A shortened seed would be a
// different seed, so it is not cut.
TEST(WorldParams, NbtValuesAreHeldToTheSameRules) {
    EXPECT_EQ(record_name_from_nbt(std::string(20000, 'N')), std::string(48, 'N'));
    EXPECT_EQ(record_seed_from_nbt(std::string(129, '1')), "");
    EXPECT_EQ(record_seed_from_nbt("12\n3"), "");
    EXPECT_EQ(record_seed_from_nbt("-42"), "-42");
}

class WorldCreation : public test::TempDirTest {
protected:
    test::LocalServerFolder server{temp};
    // Lists finished worlds and staging folders alike. Source worlds made by the tests have names
    // without these prefixes, so they do not count as leftovers.
    std::vector<std::string> world_folders() {
        std::vector<std::string> out;
        for (const auto& name : test::names_in(server.dir()))
            if (name.starts_with("world-") || name.starts_with(".ruvo-stage-")) out.push_back(name);
        return out;
    }
};

TEST_F(WorldCreation, CreatesARecordedWorldAndSelectsIt) {
    // The spaces around name and seed are there to be trimmed; the record and level-seed below
    // must hold the trimmed forms.
    auto id = create_world_files(server.dir(), "  Flat lands ", " 1234 ", "minecraft:flat", -64, 384);
    ASSERT_TRUE(id) << id.error();
    auto record = read_world_record(server / *id);
    ASSERT_TRUE(record && *record);
    // Compares the whole record, so the fields not named here, the build height among them, must
    // hold their defaults.
    EXPECT_EQ(**record, (WorldRecord{.id = *id, .name = "Flat lands", .seed = "1234", .world_type = "minecraft:flat",
                                     .minecraft_version = "1.21.4"}));
    EXPECT_FALSE(std::filesystem::exists(server / *id / "datapacks")) << "no datapack for the standard range";
    EXPECT_EQ(server.properties()["level-name"], *id);
    EXPECT_EQ(server.properties()["level-seed"], "1234");

    // -128 with 512 ends at 384: valid, but not the standard range, so this world gets a datapack.
    auto tall = create_world_files(server.dir(), "Tall", "", "minecraft:normal", -128, 512);
    ASSERT_TRUE(tall) << tall.error();
    EXPECT_TRUE(std::filesystem::exists(server / *tall / height_datapack_folder / "pack.mcmeta"));
}

TEST_F(WorldCreation, AFailureLeavesNoStagingOrWorldFolder) {
    // This version data has no pack version. A world of height 512 needs a datapack written for
    // the server's format, so creation gets past the parameter check and fails later.
    server.server_jar({.version = {{"world_version", 1}}});
    EXPECT_EQ(error_of(create_world_files(server.dir(), "Tall", "", "minecraft:normal", 0, 512)),
              "The installed server's datapack version is unavailable.");
    // Here the empty name is refused, with the same height that failed above for another reason.
    EXPECT_EQ(error_of(create_world_files(server.dir(), "", "", "minecraft:normal", 0, 512)), std::string(world_name_seed_text));
    EXPECT_TRUE(world_folders().empty());
}

TEST_F(WorldCreation, ImportsFoldersAndArchivesAsCopiedWorlds) {
    const auto outside = temp / "saves/My World";
    // Written by hand so that the seed can be a string of 20000 digits, far over the 128
    // characters a record accepts.
    test::write_nbt_with_peer(outside / "level.dat",
                              nlohmann::ordered_json{{"type", "compound"}, {"name", ""},
                                                     {"value", {{"Data", {{"type", "compound"}, {"value", {
                                                         {"LevelName", {{"type", "string"}, {"value", "Mine"}}},
                                                         {"RandomSeed", {{"type", "string"}, {"value", std::string(20000, '7')}}},
                                                         {"DataVersion", {{"type", "int"}, {"value", 4189}}}}}}}}}});
    temp.write("saves/My World/region/r.0.0.mca", "terrain");
    temp.write("saves/My World/session.lock", "x");
    auto id = import_world_files(server.dir(), outside, " Imported ");
    ASSERT_TRUE(id) << id.error();
    auto record = read_world_record(server / *id);
    ASSERT_TRUE(record && *record) << (record ? "" : record.error());
    EXPECT_EQ((*record)->name, "Imported");
    EXPECT_EQ((*record)->seed, "") << "a seed the rules refuse is left empty";
    EXPECT_TRUE((*record)->copied);
    // The exact list shows both sides of the import: session.lock stays behind, and
    // ruvo-world.json is added.
    EXPECT_EQ(test::files_below(server / *id), (std::vector<std::string>{"level.dat", "region/r.0.0.mca", "ruvo-world.json"}));
    EXPECT_EQ(server.properties()["level-name"], *id);

    // The level.dat lies one folder down in the archive, yet must end up directly in the new world
    // folder.
    const auto archive = test::info_zip(temp, "world.zip", {{"w/level.dat", test::TempDir::read(outside / "level.dat")}});
    auto from_zip = import_world_files(server.dir(), archive, "Zipped");
    ASSERT_TRUE(from_zip) << from_zip.error();
    EXPECT_TRUE(std::filesystem::exists(server / *from_zip / "level.dat"));
}

TEST_F(WorldCreation, RefusesImportsThatCannotBeTaken) {
    server.world("newer", "N", 5000);
    std::filesystem::create_directories(temp / "saves");
    // The link's target is a real world folder, so it is the link itself that must be refused; its
    // text differs from the one for the newer world.
    std::filesystem::create_directory_symlink(server / "newer", temp / "saves/link");
    // Importing the server folder or a folder above it would copy the server into itself.
    const std::pair<std::filesystem::path, std::string> cases[] = {
        {server / "newer", "This world was saved by a newer Minecraft version. Downgrading it could corrupt it."},
        {server.dir(), "Choose a world folder, not the server or one of its parent directories."},
        {temp / "servers", "Choose a world folder, not the server or one of its parent directories."},
        {temp / "saves/link", "Choose a real world folder or archive."},
        {temp.write("notes.txt", "text"), "Choose a Java world folder or ZIP archive."},
    };
    for (const auto& [source, expected] : cases) EXPECT_EQ(error_of(import_world_files(server.dir(), source, "N")), expected) << source;
    EXPECT_NE(error_of(import_world_files(server.dir(), temp / "absent", "N")).find("No such file"), std::string::npos);
    EXPECT_TRUE(world_folders().empty());

    // A world inside the server folder is a valid source; the ban covers the server folder and its
    // parents, not what lies below.
    server.world("inside", "I", 4189);
    EXPECT_TRUE(import_world_files(server.dir(), server / "inside", "Another server world"));
}

TEST_F(WorldCreation, ARefusedArchiveLeavesNoStagingOrWorldFolder) {
    const std::string level = test::TempDir::read(server.world("source") / "level.dat");
    // Each archive holds a good level.dat, so the other entries decide: one climbs out with "..",
    // one brings a second world, and one uses a backslash, which would separate folders on
    // Windows.
    const std::pair<std::filesystem::path, std::string> cases[] = {
        {test::python_zip(temp, "climb.zip", {{"level.dat", level}, {"region/r.mca", "x"}, {"../x", "x"}}),
         "World archive contains an unsafe path or symbolic link."},
        {test::python_zip(temp, "two.zip", {{"a/level.dat", level}, {"b/level.dat", level}}),
         "Archive must contain exactly one world with level.dat."},
        {test::python_zip(temp, "slash.zip", {{"level.dat", level}, {"region\\r.mca", "x"}}),
         "World archive contains an unsafe path or symbolic link."},
    };
    for (const auto& [archive, expected] : cases) {
        EXPECT_EQ(error_of(import_world_files(server.dir(), archive, "N")), expected) << archive;
        // Checked after each archive, so a leftover is reported against the one that caused it.
        EXPECT_TRUE(world_folders().empty()) << archive;
    }
}

TEST_F(WorldCreation, ImportsAZip64Archive) {
    const auto level = server.world("source") / "level.dat";
    const auto archive = temp / "zip64.zip";
    // force_zip64 makes Python write the ZIP64 size fields even for small entries, so the reader's
    // ZIP64 path is tested without a file of several gigabytes. The first entry is a real
    // level.dat passed by path; the second is filled in the script.
    test::run_tool_ok({"python3", "-c", R"(import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED, allowZip64=True) as z:
    for name, source in (('w/level.dat', sys.argv[2]), ('w/region/r.0.0.mca', None)):
        with z.open(name, 'w', force_zip64=True) as out:
            out.write(open(source, 'rb').read() if source else b'terrain' * 100))",
                       archive.string(), level.string()});
    auto id = import_world_files(server.dir(), archive, "Sixty-four");
    ASSERT_TRUE(id) << id.error();
    // "terrain" has 7 bytes and is repeated 100 times, so a wrongly read ZIP64 size would show
    // here.
    EXPECT_EQ(test::TempDir::read(server / *id / "region/r.0.0.mca").size(), 700U);
}

TEST_F(WorldCreation, RefusesAWorldTheGameHoldsOpenUntilItCloses) {
    if (!test::have_jdk()) GTEST_SKIP() << "no Java 17 JDK";
    // The ".." leads out of servers/local, so the world lies beside the server in servers/open,
    // where the paths below look for it.
    const auto open_world = server.world("../open", "O", 4189);
    temp.write("servers/open/session.lock", "x");
    {
        const test::JvmSessionLock game(temp / "servers/open/session.lock");
        EXPECT_EQ(error_of(import_world_files(server.dir(), temp / "servers/open", "O")),
                  "Close the source world before copying it. It is still in use.");
    }
    // The same import passes once the block has ended and the other process has let the lock go,
    // so the refusal came from the lock alone.
    EXPECT_TRUE(import_world_files(server.dir(), temp / "servers/open", "O"));
}

// Both data files start below dimensions/minecraft/overworld and must arrive in data/minecraft at
// the top of the copy. game_rules.dat must also be gone from the old place, which shows it was
// moved and not duplicated.
TEST_F(WorldCreation, APaperLayoutIsMovedToThePlainOneOrRefusedForSpigot) {
    server.world("paperish", "P", 4189);
    temp.write("servers/local/paperish/dimensions/minecraft/overworld/data/minecraft/weather.dat", "w");
    const auto rules = server / "paperish/dimensions/minecraft/overworld/data/minecraft/game_rules.dat";
    test::write_nbt_with_peer(rules, {{"type", "compound"}, {"name", ""}, {"value", nlohmann::ordered_json::object()}});
    auto id = import_world_files(server.dir(), server / "paperish", "P");
    ASSERT_TRUE(id) << id.error();
    EXPECT_TRUE(std::filesystem::exists(server / *id / "data/minecraft/game_rules.dat"));
    EXPECT_TRUE(std::filesystem::exists(server / *id / "data/minecraft/weather.dat"));
    EXPECT_FALSE(std::filesystem::exists(server / *id / "dimensions/minecraft/overworld/data/minecraft/game_rules.dat"));

    // Only the server software changes; the source still has its Paper layout because the first
    // import rearranged its own copy.
    server.configure("1.21.4", "spigot");
    EXPECT_EQ(error_of(import_world_files(server.dir(), server / "paperish", "P")), "This world layout needs a manual Spigot migration. Keep a backup, or create a new world for the selected software.");
}

}  // namespace
}  // namespace ruvo::server
