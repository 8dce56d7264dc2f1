// The Server screen's version panel in headless Chromium against the real core on the headless
// shell, with the official server of the new release from the loopback fake of Mojang's hosts
// (frontend/e2e/server_version.mjs): a change to 26.2 and a release the hosts refuse.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/startup/running_launcher.hpp"
#include "commands/body_lookup.hpp"
#include "server/config/server_config.hpp"
#include "server/files/server_properties.hpp"
#include "server/files/server_properties_read.hpp"
#include "server/worlds/world_record.hpp"
#include "support/fake_http_server.hpp"
#include "support/fake_mojang_services.hpp"
#include "support/fake_server.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::test {
namespace frontend_server_version_detail {

namespace fs = std::filesystem;

constexpr const char* version_catalogue = R"({
  "latest": {"release": "26.2", "snapshot": "26.2"},
  "versions": [
    {"id": "26.2", "type": "release", "releaseTime": "2026-06-02T10:00:00+00:00"},
    {"id": "1.20.1", "type": "release", "releaseTime": "2023-06-12T13:25:51+00:00"},
    {"id": "1.19.4", "type": "release", "releaseTime": "2023-03-14T12:56:18+00:00"}
  ]
})";

// The stand-in server with the version data the world checks read from an official jar.
fs::path server_jar_with_version_data(const TempDir& outside) {
    // Works on a copy in the temporary folder, because the next step writes into the jar and the
    // fake server's own jar has to stay as it is.
    const auto jar = outside / "server.jar";
    fs::copy_file(fake_server_jar(), jar);
    const nlohmann::json version = {{"id", "26.2"}, {"world_version", 4600}, {"pack_version", {{"data_major", 90}}}};
    run_tool_ok({"python3", "-c",
                 "import sys, zipfile\n"
                 "with zipfile.ZipFile(sys.argv[1], 'a') as z:\n"
                 "    z.writestr('version.json', sys.argv[2])\n"
                 "    z.writestr('data/minecraft/dimension_type/overworld.json', sys.argv[3])\n",
                 jar.string(), version.dump(), R"({"height":384,"min_y":-64,"logical_height":384})"});
    return jar;
}

// Packs a minimal gzipped NBT tree: a nameless root compound, a Data compound inside it, then a
// string, an int and a long. Each tag is its type byte, a big-endian two-byte name length, the
// name and the payload, so LevelName starts 08 00 09. The two closing zero bytes end Data and the
// root. DataVersion 3465 is below the jar's world_version of 4600, which makes this a world from
// an older version.
void write_level_dat(const fs::path& file) {
    fs::create_directories(file.parent_path());
    run_tool_ok({"python3", "-c", R"(import gzip, struct, sys
def s(t): b = t.encode(); return struct.pack('>H', len(b)) + b
def named(t, n): return bytes([t]) + s(n)
body = named(10, '') + named(10, 'Data') + named(8, 'LevelName') + s('Castle')
body += named(3, 'DataVersion') + struct.pack('>i', 3465) + named(4, 'RandomSeed') + struct.pack('>q', 99) + b'\0\0'
open(sys.argv[1], 'wb').write(gzip.compress(body)))", file.string()});
}

TEST(FrontendServerVersion, ThePanelChangesTheVersionAndShowsARefusal) {
    if (!commands::has_bound_body("local_server_version")) GTEST_SKIP() << "no body yet";
    if (!have_fake_server_jdk()) GTEST_SKIP() << "no Java 17 JDK";
    LauncherHome home;
    TempDir outside;
    const auto jar = server_jar_with_version_data(outside);
    FakeMojangServices mojang({.versions = {"1.20.1", "26.2"}, .server_jar = jar, .default_port = true});
    FakeHttpServer catalogue{{.https = true, .hosts = {"api.ruvo.example"}}};
    catalogue.route("GET", "/minecraftversions/", FakeResponse{.body = version_catalogue});
    // Closing comes first so that the fakes' addresses, set after it, are the ones that remain.
    ScopedEndpoints endpoints([&](auto& e) {
        close_every_endpoint(e);
        mojang.apply_to(e);
        catalogue.apply_to(e);
        e.maker_api = catalogue.origin();
    });
    ScopedEnv dist{"RUVO_E2E_DIST", RUVO_FRONTEND_DIST};
    ScopedEnv hosting_port{"RUVO_LOCAL_HOSTING_PORT", "25566"};

    RunningLauncher launcher;
    const fs::path server_dir = *launcher.app().app_data_dir() / "servers" / "local";
    lay_out_fake_server(server_dir, {});
    // The layout comes first and this jar replaces whatever server.jar it left; without
    // overwrite_existing an existing file would make the copy fail.
    fs::copy_file(jar, server_dir / "server.jar", fs::copy_options::overwrite_existing);
    auto config = server::load_server_config(server_dir).value();
    // The recorded hash has to describe the jar just copied in. The path travels as $1, so the
    // shell never parses it, and substr drops the newline after the 40 hex digits.
    config.jar_sha1 = run_tool_ok({"sh", "-c", "sha1sum \"$1\" | cut -c1-40", "sh", jar.string()}).substr(0, 40);
    ASSERT_TRUE(server::write_server_config(server_dir, config));
    write_level_dat(server_dir / "world" / "level.dat");

    const auto run = run_tool({"node", (fs::path(RUVO_FRONTEND_DIR) / "e2e" / "server_version.mjs").string(),
                               launcher.address(), (fs::path(RUVO_TEST_OUTPUT_DIR) / "frontend").string()},
                              RUVO_FRONTEND_DIR);
    ASSERT_EQ(run.exit_code, 0) << run.output;

    EXPECT_EQ(server::load_server_config(server_dir)->version, "26.2");
    // The active world's folder is taken from the properties, since the change may point the
    // server at another folder than "world". Its recorded name is the old LevelName with the new
    // version added: "Castle" becomes "Castle (26.2)".
    const auto world = server::read_server_properties(server_dir)->at("level-name");
    EXPECT_EQ((*server::read_world_record(server_dir / world))->name, "Castle (26.2)");
    EXPECT_TRUE(fs::exists(server_dir / "world" / "level.dat")) << "the original world stays";
    // The backup folder is matched by prefix because its name goes on after the old version, and
    // it counts only if it holds a server.jar. The same pass checks that no staging folder is left
    // behind.
    bool backed_up = false;
    for (const auto& entry : fs::directory_iterator(server_dir)) {
        const auto name = entry.path().filename().string();
        EXPECT_FALSE(name.starts_with(".ruvo-stage-")) << name;
        if (name.starts_with("version-backup-1.20.1-")) backed_up = fs::exists(entry.path() / "server.jar");
    }
    EXPECT_TRUE(backed_up);
    for (const char* shot : {"server-version-form", "server-version-changed", "server-version-refused"}) {
        EXPECT_TRUE(fs::exists(fs::path(RUVO_TEST_OUTPUT_DIR) / "frontend" / (std::string(shot) + ".png"))) << shot;
    }
}

}  // namespace frontend_server_version_detail
}  // namespace ruvo::test
