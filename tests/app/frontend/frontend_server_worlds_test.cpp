// The Server screen's Worlds panel in headless Chromium against the real core on the headless
// shell (frontend/e2e/server_worlds.mjs): create, import, select, export, and an export refused.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/startup/running_launcher.hpp"
#include "commands/body_lookup.hpp"
#include "support/fake_server.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::test {
namespace frontend_server_worlds_detail {

namespace fs = std::filesystem;

// A level.dat of a world saved with data version 4189, gzipped by Python.
void write_level_dat(const fs::path& file) {
    // The world's folder does not exist yet when the test calls this, and Python's open would not
    // create it.
    fs::create_directories(file.parent_path());
    // The two zero bytes at the end close the Data compound and the root; without them the NBT
    // tree would be cut short.
    run_tool_ok({"python3", "-c", R"(import gzip, struct, sys
def s(t): b = t.encode(); return struct.pack('>H', len(b)) + b
def named(t, n): return bytes([t]) + s(n)
body = named(10, '') + named(10, 'Data') + named(8, 'LevelName') + s('From outside')
body += named(3, 'DataVersion') + struct.pack('>i', 4189) + named(4, 'RandomSeed') + struct.pack('>q', 99) + b'\0\0'
open(sys.argv[1], 'wb').write(gzip.compress(body)))", file.string()});
}

TEST(FrontendServerWorlds, ThePanelCreatesImportsSelectsAndExportsWorlds) {
    // One missing command skips the whole test, since the scenario goes through all of these
    // actions in a single run.
    for (const auto* name : {"local_server_worlds", "local_server_create_world", "local_server_import_world",
                             "local_server_select_world", "local_server_export_world"}) {
        if (!commands::has_bound_body(name)) GTEST_SKIP() << name << " has no body yet";
    }
    if (!have_fake_server_jdk()) GTEST_SKIP() << "no Java 17 JDK";
    LauncherHome home;
    // No fake is applied after the closing, unlike in a test that needs a service: worlds are
    // handled with local files alone.
    ScopedEndpoints offline{close_every_endpoint};
    ScopedEnv dist{"RUVO_E2E_DIST", RUVO_FRONTEND_DIST};
    TempDir outside;
    // The folder is called "My World" while the level.dat inside says "From outside", so the two
    // names can be told apart after the import. The space also puts the path handling to use.
    write_level_dat(outside / "My World" / "level.dat");
    outside.write("My World/region/r.0.0.mca", "terrain");
    const auto archive = outside / "exported.zip";
    // The scenario learns both paths from the environment, which the Node process inherits. The
    // archive does not exist yet; the export has to create it.
    ScopedEnv source{"RUVO_E2E_WORLD_SOURCE", (outside / "My World").c_str()};
    ScopedEnv destination{"RUVO_E2E_WORLD_EXPORT", archive.c_str()};

    RunningLauncher launcher;
    const fs::path server_dir = *launcher.app().app_data_dir() / "servers" / "local";
    lay_out_fake_server(server_dir, {});
    // The world commands read the server's version data from its jar, as the official one has it.
    const nlohmann::json version = {{"id", "1.21.4"}, {"world_version", 4189}, {"pack_version", {{"data_major", 61}}}};
    // This jar holds just the two entries, so it can be read for version data but not run as a
    // server. Its world_version of 4189 equals the DataVersion in the level.dat above, so the
    // imported world is neither older nor newer than the server.
    const auto jar = python_zip(outside, "server.jar",
                                {{"version.json", version.dump()},
                                 {"data/minecraft/dimension_type/overworld.json", R"({"height":384,"min_y":-64,"logical_height":384})"}});
    fs::copy_file(jar, server_dir / "server.jar", fs::copy_options::overwrite_existing);

    const auto run = run_tool({"node", (fs::path(RUVO_FRONTEND_DIR) / "e2e" / "server_worlds.mjs").string(),
                               launcher.address(), (fs::path(RUVO_TEST_OUTPUT_DIR) / "frontend").string()},
                              RUVO_FRONTEND_DIR);
    ASSERT_EQ(run.exit_code, 0) << run.output;

    // zipinfo -1 prints bare entry names, one per line. The checks search that text for
    // substrings, so they would also match entries below a top folder, such as "My
    // World/level.dat".
    const auto entries = run_tool_ok({"zipinfo", "-1", archive.string()});
    EXPECT_NE(entries.find("level.dat"), std::string::npos);
    EXPECT_NE(entries.find("region/r.0.0.mca"), std::string::npos);
    EXPECT_EQ(entries.find("ruvo-world.json"), std::string::npos) << "only world content is exported";
    for (const char* shot : {"server-worlds-listed", "server-worlds-created", "server-worlds-imported",
                             "server-worlds-selected", "server-worlds-export-refused"}) {
        EXPECT_TRUE(fs::exists(fs::path(RUVO_TEST_OUTPUT_DIR) / "frontend" / (std::string(shot) + ".png"))) << shot;
    }
}

}  // namespace frontend_server_worlds_detail
}  // namespace ruvo::test
