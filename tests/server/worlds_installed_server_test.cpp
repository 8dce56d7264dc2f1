// The world commands on a server the launcher installed itself from the (fake) official
// download: a javac-built server.jar carrying version.json and the overworld dimension type,
// plain and as a bundler that nests the server jar under META-INF/versions/.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "server/software/install_server.hpp"
#include "server/worlds/world_commands.hpp"
#include "server/worlds/world_record.hpp"
#include "support/fake_game.hpp"
#include "support/fake_mojang_services.hpp"
#include "support/recording_app_handle.hpp"
#include "support/result_text.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"
#include "worlds_nbt_fixtures.hpp"

namespace ruvo::server {
namespace {

namespace fs = std::filesystem;
using test::error_of;

// javac and jar of the machine's JDK: a Main class, version.json and the dimension type, the
// data nested in an inner jar when `bundler`.
fs::path build_server_jar(const test::TempDir& temp, bool bundler) {
    // The data files go into the folder javac wrote to, so packing that one folder gives the
    // complete game jar. With `bundler` false the result is server.jar; with true it is an outer
    // jar holding version.json and the inner jar.
    const auto java = test::fake_game_java_home / "bin";
    const auto source = temp.write("src/net/minecraft/server/Main.java",
                                   "package net.minecraft.server; public class Main { public static void main(String[] a) {} }");
    test::run_tool_ok({(java / "javac").string(), "--release", "8", "-nowarn", "-d", (temp / "classes").string(), source.string()});
    temp.write("classes/data/minecraft/dimension_type/overworld.json",
               R"({"height":384,"min_y":-64,"logical_height":384,"has_skylight":true})");
    // The import checks in the test hang on world_version: a world with DataVersion 3466 is
    // refused and one with 3465 accepted. The 15 comes back as pack_format in the generated
    // datapack.
    const std::string version = R"({"id":"1.20.1","world_version":3465,"pack_version":{"resource":15,"data":15}})";
    // `-C folder .` stores paths relative to the folder, so entries start at `data/` and
    // `version.json` with no folder name in front.
    const auto jar = [&](const fs::path& out, const fs::path& folder) {
        test::run_tool_ok({(java / "jar").string(), "--create", "--file", out.string(), "-C", folder.string(), "."});
        return out;
    };
    if (!bundler) {
        temp.write("classes/version.json", version);
        return jar(temp / "server.jar", temp / "classes");
    }
    // Packed before any version.json is written, so in the bundler layout the version is found
    // only in the outer jar and the dimension type only in the inner one. An install that looks in
    // just one of them fails the test.
    const auto inner = jar(temp / "server-1.20.1.jar", temp / "classes");
    fs::create_directories(temp / "outer/META-INF/versions/1.20.1");
    fs::copy_file(inner, temp / "outer/META-INF/versions/1.20.1/server-1.20.1.jar");
    temp.write("outer/version.json", version);
    return jar(temp / "bundler.jar", temp / "outer");
}

// The parameter is the `bundler` flag. `home` must stay declared before `app` and `dir`, which are
// initialised from it; `tools` keeps jars and import sources outside the launcher's home.
class WorldsOnAnInstalledServer : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (!test::have_fake_game_jdk()) GTEST_SKIP() << "no Java 17 JDK";
    }
    test::TempDir tools;
    test::TempDir home;
    test::RecordingAppHandle app{home.path()};
    LocalServerState state;
    test::ScopedEnv port{"RUVO_LOCAL_HOSTING_PORT", "25571"};
    fs::path dir = home / "servers" / "local";
};

// One long scenario in which each step needs the state left by the ones before: install, list,
// create, import, select, export.
TEST_P(WorldsOnAnInstalledServer, AnswerTheFiveRows) {
    // Lives longer than the endpoints declared after it, whose setup refers to it.
    test::FakeMojangServices mojang{{.server_jar = build_server_jar(tools, GetParam()), .default_port = true}};
    const test::ScopedEndpoints endpoints{[&](auto& e) { mojang.apply_to(e); }};
    auto installed = local_server_install(app, state, "Worlds", "1.20.1", 1024, true, std::nullopt, std::nullopt);
    ASSERT_TRUE(installed) << installed.error();

    auto worlds = local_server_worlds(app);
    ASSERT_TRUE(worlds) << worlds.error();
    // The fresh install already lists one world, although nothing has been created or imported
    // yet.
    ASSERT_EQ(worlds->size(), 1U);
    EXPECT_EQ(worlds->front().minecraft_version, "1.20.1");

    ASSERT_EQ(error_of(local_server_create_world(app, state, "High", "", "minecraft:flat", 0, 320)), "(success)");
    worlds = local_server_worlds(app);
    // The active world is listed first, so reading the id from the front also relies on the
    // creation having made the new world active.
    const std::string high = worlds->front().id;
    const auto pack = nlohmann::json::parse(test::TempDir::read(dir / high / "datapacks/ruvo-world-height/pack.mcmeta"));
    EXPECT_EQ(pack["pack"]["pack_format"], 15);
    const auto overworld = nlohmann::json::parse(
        test::TempDir::read(dir / high / "datapacks/ruvo-world-height/data/minecraft/dimension_type/overworld.json"));
    // The jar says min_y -64, so 0 comes from the create call, while has_skylight was never passed
    // and must have been carried over from the jar's dimension type.
    EXPECT_EQ(overworld["min_y"], 0);
    EXPECT_EQ(overworld["has_skylight"], true);

    const auto newer = tools / "newer";
    // One above the server's 3465, the smallest version that counts as newer; the import below
    // with exactly 3465 marks the other side of the boundary.
    test::write_nbt_with_peer(newer / "level.dat", test::level_dat_root({{"DataVersion", {{"type", "int"}, {"value", 3466}}}}));
    EXPECT_EQ(error_of(local_server_import_world(app, state, newer.string(), "Too new")),
              "This world was saved by a newer Minecraft version. Downgrading it could corrupt it.");
    const auto fitting = tools / "fitting";
    test::write_nbt_with_peer(fitting / "level.dat", test::level_dat_root({{"DataVersion", {{"type", "int"}, {"value", 3465}}}}));
    ASSERT_EQ(error_of(local_server_import_world(app, state, fitting.string(), "Fits")), "(success)");

    ASSERT_EQ(error_of(local_server_select_world(app, state, high)), "(success)");
    worlds = local_server_worlds(app);
    // High and Fits: the refused import left nothing behind. With High selected and therefore
    // first, index 1 below is the imported world.
    ASSERT_EQ(worlds->size(), 2U);
    EXPECT_EQ(worlds->front().id, high);
    const auto archive = tools / "fits.zip";
    ASSERT_EQ(error_of(local_server_export_world(app, state, (*worlds)[1].id, archive.string())), "(success)");
    // `unzip -tq` checks the stored checksums without extracting, so a reader independent of the
    // launcher judges the archive.
    test::run_tool_ok({"unzip", "-tq", archive.string()});
}

// The name function turns the flag into a readable test suffix, Plain or Bundler, instead of an
// index.
INSTANTIATE_TEST_SUITE_P(Jars, WorldsOnAnInstalledServer, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& jar) { return jar.param ? "Bundler" : "Plain"; });

}  // namespace
}  // namespace ruvo::server
