/*
 * Exercises world records on disk, version numbering, reading assets from a server jar, the
 * version check between world and server, and the datapack that changes build height. Record tests
 * work on a bare folder, while the jar and datapack tests start from a LocalServerFolder that
 * already has a default jar and replace just the piece under test. Refusals are compared through
 * error_of, which yields "(success)" when nothing failed.
 */
#include "server/worlds/world_record.hpp"

#include <gtest/gtest.h>

#include "server/worlds/height_datapack.hpp"
#include "server/worlds/server_jar_data.hpp"
#include "server/worlds/world_software.hpp"
#include "server/worlds/world_version_check.hpp"
#include "support/result_text.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"
#include "worlds_server_fixture.hpp"

namespace ruvo::server {
namespace {

using test::error_of;

// Each read() overwrites the same record file, so the cases within a test do not build on each
// other.
class WorldRecords : public test::TempDirTest {
protected:
    std::filesystem::path world = temp / "world";
    void SetUp() override { std::filesystem::create_directories(world); }
    Result<std::optional<WorldRecord>> read(std::string_view text) {
        temp.write("world/ruvo-world.json", text);
        return read_world_record(world);
    }
};

TEST_F(WorldRecords, ReadsDefaultsAndRefusesWhatTheTableRefuses) {
    // Optional keys are left out to show their defaults, and the unknown key "extra" is tolerated.
    // The seed may be empty but, as the next case shows, not absent.
    auto minimal = read(R"({"id":"w","name":"N","seed":"","world_type":"minecraft:flat","min_y":-64,"height":384,"extra":1})");
    ASSERT_TRUE(minimal) << minimal.error();
    ASSERT_TRUE(minimal->has_value());
    EXPECT_EQ((*minimal)->engine, "vanilla");
    EXPECT_FALSE((*minimal)->copied);
    EXPECT_FALSE((*minimal)->minecraft_version);

    EXPECT_NE(error_of(read(R"({"id":"w","name":"N","world_type":"t","min_y":0,"height":16})")).find("seed"),
              std::string::npos);
    EXPECT_NE(error_of(read(R"({"id":"w","id":"x","name":"N","seed":"","world_type":"t","min_y":0,"height":16})")),
              "(success)") << "a key given twice";
    // 2147483648 is 2^31, one above the largest signed 32-bit value.
    EXPECT_NE(error_of(read(R"({"id":"w","name":"N","seed":"","world_type":"t","min_y":2147483648,"height":16})")),
              "(success)") << "min_y beyond 32 bits";
    EXPECT_NE(error_of(read(R"({"id":"w","name":"N","seed":"","world_type":"t","min_y":0,"height":16} x)")), "(success)");

    // Trailing spaces are legal JSON whitespace, so padding changes the file's size and nothing
    // else. One byte over the limit is refused and exactly the limit is accepted.
    const std::string padded = R"({"id":"w","name":"N","seed":"","world_type":"t","min_y":0,"height":16})";
    EXPECT_EQ(error_of(read(padded + std::string(world_record_limit + 1 - padded.size(), ' '))), "File exceeds its size limit.");
    EXPECT_TRUE(read(padded + std::string(world_record_limit - padded.size(), ' ')));

    // A missing record is a success holding an empty optional, not an error. The reader is called
    // directly here because read() would write the file again.
    std::filesystem::remove(world / "ruvo-world.json");
    auto none = read_world_record(world);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_value());
}

TEST_F(WorldRecords, WritesEveryKeyInTableOrderWithNullForNoVersion) {
    // Range, copied flag and engine are not set here, so the expected text also pins the struct's
    // defaults: -64, 384, false and "vanilla". The text has no newline after the closing brace.
    ASSERT_TRUE(write_world_records(world / "ruvo-world.json", {.id = "world-0123456789abcdef", .name = "N", .seed = "s",
                                                                 .world_type = "minecraft:normal"}));
    EXPECT_EQ(test::TempDir::read(world / "ruvo-world.json"),
              "{\n  \"id\": \"world-0123456789abcdef\",\n  \"name\": \"N\",\n  \"seed\": \"s\",\n  \"world_type\": "
              "\"minecraft:normal\",\n  \"min_y\": -64,\n  \"height\": 384,\n  \"copied\": false,\n  \"engine\": "
              "\"vanilla\",\n  \"minecraft_version\": null\n}");
}

TEST(WorldVersionNumbering, UsesTheFirstNumericPiece) {
    // "x.30" skips the piece that is not a number and compares 30, while "25.9" is decided by 25
    // alone. An empty string has no number and counts as below 26.
    const std::pair<const char*, bool> cases[] = {{"1.21.4", false}, {"26.1", true}, {"26.1-rc-1", true},
                                                  {"25w14a", false}, {"x.30", true}, {"", false}, {"25.9", false}};
    for (const auto& [version, expected] : cases) EXPECT_EQ(version_at_least_26(version), expected) << version;
}

class ServerJar : public test::TempDirTest {
protected:
    test::LocalServerFolder server{temp};
};

TEST_F(ServerJar, ReadsAssetsFromThePlainJarOrTheNestedOne) {
    // Both layouts must give the same version and dimension, although the bundler keeps
    // version.json in the outer jar and the dimension in the nested one. Only the message for an
    // absent asset differs between them.
    for (const bool bundler : {false, true}) {
        server.server_jar({.bundler = bundler});
        auto version = server_version_json(server.dir());
        ASSERT_TRUE(version) << version.error();
        EXPECT_EQ(server_world_version(*version), 4189);
        auto dimension = read_server_asset(server.dir(), "data/minecraft/dimension_type/overworld.json");
        ASSERT_TRUE(dimension) << dimension.error();
        EXPECT_EQ(*dimension, test::overworld_json);
        EXPECT_EQ(error_of(read_server_asset(server.dir(), "data/absent.json")),
                  bundler ? "This Minecraft version does not contain the required world data."
                          : "Official server data is unavailable for this version.");
    }
    // This is the path the fixture uses for its own jar, so the valid one is replaced.
    temp.write("servers/local/server.jar", "not a zip");
    EXPECT_EQ(error_of(read_server_asset(server.dir(), "version.json")), "Official server JAR could not be read.");
}

TEST_F(ServerJar, BoundsAssetsAtFourMebibytes) {
    // The limit is inclusive: an asset of exactly this size is returned whole, and one more byte
    // is refused.
    const std::string exact(server_asset_limit, 'x');
    const auto plain = test::python_zip(temp, "big.jar", {{"exact", exact}, {"over", exact + "x"}});
    std::filesystem::copy_file(plain, server / "server.jar", std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(read_server_asset(server.dir(), "exact")->size(), server_asset_limit);
    EXPECT_EQ(error_of(read_server_asset(server.dir(), "over")), "Server asset is too large.");
    // The same oversized asset now sits one jar deeper. Its different message shows that the
    // nested route applies the limit too.
    const auto nested = test::python_zip(temp, "n.jar", {{"over", exact + "x"}});
    const auto outer = test::python_zip(temp, "outer.jar", {{"META-INF/versions/a/s.jar", test::TempDir::read(nested)}});
    std::filesystem::copy_file(outer, server / "server.jar", std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(error_of(read_server_asset(server.dir(), "over")), "Server asset exceeds its size limit.");
}

TEST_F(ServerJar, ChecksAWorldAgainstTheInstalledVersion) {
    // 4189 equals the default jar's world_version, so the world passes; 4190 is one higher and
    // counts as a downgrade.
    const auto world = server.world("world", "W", 4189);
    EXPECT_TRUE(check_world_version(server.dir(), world));
    server.world("newer", "W", 4190);
    EXPECT_EQ(error_of(check_world_version(server.dir(), server / "newer")),
              "This world was saved by a newer Minecraft version. Choose a new world or an older world copy; downgrading "
              "this save could corrupt it.");
    // This folder gets a record but no level.dat, so the recorded 1.20.1 against the server's
    // 1.21.4 is enough to refuse it.
    server.record("other", {.id = "other", .name = "O", .world_type = "minecraft:normal", .minecraft_version = "1.20.1"});
    EXPECT_EQ(error_of(check_world_version(server.dir(), server / "other")),
              "This world belongs to another Minecraft version. Choose it in the version selector to prepare a "
              "compatible world copy.");
    // The file maps a world folder's name to a version. It is removed afterwards so that the next
    // refusal can come only from the jar.
    temp.write("servers/local/ruvo-world-versions.json", R"({"world": "1.20.1"})");
    EXPECT_NE(error_of(check_world_version(server.dir(), world)), "(success)") << "the versions file names another";
    std::filesystem::remove(server / "ruvo-world-versions.json");

    // The number is given as a JSON string, which is treated as missing, not converted.
    server.server_jar({.version = {{"world_version", "4189"}}});
    EXPECT_EQ(error_of(check_world_version(server.dir(), world)), "The server's world data version is missing.");
    // The jar still has the unusable version from the step above, so success here proves the check
    // ends before reading it.
    std::filesystem::create_directories(server / "empty");
    EXPECT_TRUE(check_world_version(server.dir(), server / "empty")) << "no level.dat: version.json is not read";
}

class HeightDatapack : public test::TempDirTest {
protected:
    // Must stay declared before world, whose initializer uses it.
    test::LocalServerFolder server{temp};
    std::filesystem::path world = server / "stage";
    void SetUp() override { std::filesystem::create_directories(world); }
};

TEST_F(HeightDatapack, WritesNothingForTheStandardRange) {
    // -64 and 384 are the range the server's dimension already has, so no datapack is needed.
    ASSERT_TRUE(write_world_height_datapack(server.dir(), world, -64, 384));
    EXPECT_TRUE(std::filesystem::is_empty(world));
}

TEST_F(HeightDatapack, CopiesTheServersDimensionWithTheNewRangeAndFormats) {
    // Three shapes of pack_version are covered: separate major and minor numbers, a single number,
    // and a [major, minor] array. The paired forms give two-element min_format and max_format with
    // pack_format set to the major, so 71 and 2 become [71,2] and 71. The single 48 stays a plain
    // number in all three places.
    const struct {
        nlohmann::ordered_json pack_version;
        std::string pack;
    } cases[] = {
        {{{"data_major", 88}, {"data_minor", 1}},
         R"({"pack":{"description":"RUVO world build height","max_format":[88,1],"min_format":[88,1],"pack_format":88}})"},
        {{{"data", 48}}, R"({"pack":{"description":"RUVO world build height","max_format":48,"min_format":48,"pack_format":48}})"},
        {{{"data", {71, 2}}}, R"({"pack":{"description":"RUVO world build height","max_format":[71,2],"min_format":[71,2],"pack_format":71}})"},
    };
    for (const auto& c : cases) {
        server.server_jar({.version = {{"world_version", 1}, {"pack_version", c.pack_version}}});
        // The world folder is not emptied between cases, so each call must also replace the pack
        // left by the previous one.
        ASSERT_TRUE(write_world_height_datapack(server.dir(), world, -64, 512));
        const auto pack = world / height_datapack_folder;
        // Parsing and dumping drops whitespace differences but keeps key order, so the order in
        // the expected text is checked as well.
        EXPECT_EQ(nlohmann::ordered_json::parse(test::TempDir::read(pack / "pack.mcmeta")).dump(), c.pack);
        // Both height and logical_height follow the new 512, while the other values come from the
        // server's own dimension.
        EXPECT_EQ(nlohmann::ordered_json::parse(test::TempDir::read(pack / "data/minecraft/dimension_type/overworld.json")).dump(),
                  R"({"ambient_light":0.0,"height":512,"logical_height":512,"min_y":-64,"natural":true,"ultrawarm":false})");
    }
}

TEST_F(HeightDatapack, RefusesAServerWithoutAPackVersionBeforeWriting) {
    // The range 0 to 256 is not the standard one, so a pack version is required. The folder must
    // still be empty after the refusal, with no half-written pack in it.
    server.server_jar({.version = {{"world_version", 1}}});
    EXPECT_EQ(error_of(write_world_height_datapack(server.dir(), world, 0, 256)),
              "The installed server's datapack version is unavailable.");
    EXPECT_TRUE(std::filesystem::is_empty(world));
}

}  // namespace
}  // namespace ruvo::server
