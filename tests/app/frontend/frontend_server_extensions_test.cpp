// The Server screen's Extensions panel in headless Chromium against the real core on the
// headless shell (frontend/e2e/server_extensions.mjs), with Modrinth as loopback https fakes:
// search, install with a dependency, a refused disable, disable, remove, import and a refusal;
// a datapack hit installed as the kind searched, and the update of a disabled datapack of a world
// that is not active.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/startup/running_launcher.hpp"
#include "server_scenarios.hpp"
#include "core/digest.hpp"
#include "server/extensions/extension_records.hpp"
#include "support/fake_http_server.hpp"
#include "support/fake_server.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::test {
namespace frontend_server_extensions_detail {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Builds small plugin and datapack archives, publishes them on two fake Modrinth hosts and lets a
// node script work the panel against them. One host answers searches, projects and versions, and
// the other serves the files those versions link to. Each test then reads ruvo-extensions.json and
// the server folder to see what was recorded and where the files ended up. Projects are published
// before the script runs, and ids tie the search answer, the version list and the stored records
// together.
std::string plugin_jar(std::string_view name) {
    const std::string content = fmt::format("name: {}\n", name);
    return raw_zip({RawEntry{.name = "plugin.yml", .data = content, .crc32 = crc32_of(content), .size = content.size()}});
}

// Doubled braces are fmt's escape for single ones, so "gamma" gives
// {"pack":{"description":"gamma"}}. The marker goes in unescaped and must not hold quotes or
// backslashes. Different markers give different bytes, and so different hashes.
std::string datapack_zip(std::string_view marker) {
    const std::string content = fmt::format(R"({{"pack":{{"description":"{}"}}}})", marker);
    return raw_zip({RawEntry{.name = "pack.mcmeta", .data = content, .crc32 = crc32_of(content), .size = content.size()}});
}

// The defaults describe a Paper plugin without dependencies, so a test names just what differs.
struct Release {
    std::string version = "v1";
    Json dependencies = Json::array();
    std::string loader = "paper";
    std::string bytes;  // empty: a plugin jar
};

// One project with one release on the fakes.
void publish(FakeHttpServer& api, FakeHttpServer& cdn, std::string_view id, std::string_view title, const Release& release) {
    // A plugin made here carries the project id as its name: ALPHA001 gives "name: ALPHA001" in
    // plugin.yml.
    const std::string bytes = release.bytes.empty() ? plugin_jar(id) : release.bytes;
    // The version id joins project and release, so DELTA001 with v2 becomes DELTA001-v2 and its
    // file is served at /data/DELTA001-v2.jar. Datapacks are served under a .jar name too. The
    // name on disk is a different one, as the second test's paths show.
    const std::string version_id = fmt::format("{}-{}", id, release.version);
    const std::string file = fmt::format("/data/{}.jar", version_id);
    // Size and sha1 are computed from the very bytes the file host serves, so the metadata agrees
    // with the download.
    const Json version{{"id", version_id},
                       {"project_id", id},
                       {"name", title},
                       {"game_versions", {"1.20.1"}},
                       {"loaders", {release.loader}},
                       {"files", {{{"url", cdn.url(file)}, {"filename", "x.jar"}, {"size", bytes.size()}, {"primary", true},
                                   {"hashes", {{"sha1", *core::digest_hex(bytes, "sha1")}}}}}},
                       {"dependencies", release.dependencies}};
    api.route("GET", fmt::format("/v2/project/{}/version", id), FakeResponse{.body = Json::array({version}).dump()});
    api.route("GET", fmt::format("/v2/project/{}", id),
              FakeResponse{.body = Json{{"id", id}, {"title", title}, {"icon_url", "https://cdn.modrinth.test/i.png"}}.dump()});
    cdn.route("GET", file, FakeResponse{.body = bytes});
}

// Member order matters: the endpoints' function reaches both servers through this, so they are
// declared ahead of it and destroyed after it.
class ModrinthFakes {
public:
    FakeHttpServer api{{.https = true, .hosts = {"api.modrinth.test"}, .default_port = true}};
    FakeHttpServer cdn{{.https = true, .hosts = {"cdn.modrinth.test"}, .default_port = true}};
    ScopedEndpoints endpoints{[this](core::http::Endpoints& record) {
        close_every_endpoint(record);
        api.apply_to(record);
        cdn.apply_to(record);
        record.modrinth_api = "https://api.modrinth.test";
        record.modrinth_cdn = "https://cdn.modrinth.test";
    }};
};

std::string missing_extension_row() {
    return server_scenarios::missing_row({"local_server_extensions", "local_server_extension_search",
                                          "local_server_extension_install", "local_server_extension_change",
                                          "local_server_extension_import", "local_server_extension_updates"});
}

std::string run_scenario(RunningLauncher& launcher, std::string step) {
    return server_scenarios::run_scenario(launcher, "server_extensions.mjs", {std::move(step)});
}

TEST(FrontendServerExtensions, ThePanelSearchesInstallsChangesAndImports) {
    if (const auto missing = missing_extension_row(); !missing.empty()) GTEST_SKIP() << missing << " has no body yet";
    if (!have_fake_server_jdk()) GTEST_SKIP() << "no Java 17 JDK";
    LauncherHome home;
    ModrinthFakes fakes;
    auto& api = fakes.api;
    auto& cdn = fakes.cdn;
    // The search offers Alpha alone. Its project_id must match the id published below, or the hit
    // would lead to routes that do not exist.
    api.route("GET", "/v2/search",
              FakeResponse{.body = R"({"hits":[{"project_id":"ALPHA001","slug":"alpha","title":"Alpha Plugin",)"
                                   R"("description":"Does alpha things."}],"offset":0,"limit":12,"total_hits":1})"});
    // The outer braces belong to the array and the next pair to one object, so this is a list
    // holding a single required dependency on BETA0001.
    publish(api, cdn, "ALPHA001", "Alpha Plugin",
            {.dependencies = Json::array({{{"dependency_type", "required"}, {"project_id", "BETA0001"}}})});
    // Beta is not in the search answer, so it is Alpha's dependency that leads to it.
    publish(api, cdn, "BETA0001", "Beta Library", {});
    ScopedEnv dist{"RUVO_E2E_DIST", RUVO_FRONTEND_DIST};
    TempDir outside;
    const auto own = outside.write("My Own.jar", plugin_jar("mine"));
    // The path of a jar outside the server folder, with a space in its name, reaches the script
    // through the environment.
    ScopedEnv own_plugin{"RUVO_E2E_OWN_PLUGIN", own.c_str()};

    RunningLauncher launcher;
    const fs::path server_dir = *launcher.app().app_data_dir() / "servers" / "local";
    lay_out_fake_server(server_dir, {});
    // The laid-out config is read and changed in one field, so the rest of it stays. The engine
    // has to be paper to match the loader of the published plugins.
    auto config = Json::parse(TempDir::read(server_dir / "ruvo-server.json"));
    config["engine"] = "paper";
    {
        // The inner block closes the stream, so the whole config is on disk before the script
        // runs.
        std::ofstream(server_dir / "ruvo-server.json") << config.dump();
    }

    ASSERT_EQ(run_scenario(launcher, "plugins"), "");

    const auto store = Json::parse(TempDir::read(server_dir / "ruvo-extensions.json"));
    // The size is asserted before indexing, because reading past the end of a const JSON array is
    // undefined.
    ASSERT_EQ(store.size(), 2U);
    // Alpha was removed and left the records, while its dependency stayed. The second record is
    // the imported jar, marked local.
    EXPECT_EQ(store[0]["project_id"], "BETA0001");
    EXPECT_EQ(store[1]["local"], true);
    EXPECT_EQ(names_in(server_dir / "removed-content").size(), 1U);
    for (const char* shot : {"server-extensions-empty", "server-extensions-searched", "server-extensions-installed",
                             "server-extensions-disabled", "server-extensions-removed", "server-extensions-import-refused"}) {
        EXPECT_TRUE(fs::exists(fs::path(RUVO_TEST_OUTPUT_DIR) / "frontend" / (std::string(shot) + ".png"))) << shot;
    }
}

// Delta Pack lies disabled in the world "second", which is not the active one, and Modrinth has a
// newer release of it; the search answers Gamma Pack.
TEST(FrontendServerExtensions, ADatapackHitKeepsItsKindAndAnUpdateKeepsItsWorld) {
    if (const auto missing = missing_extension_row(); !missing.empty()) GTEST_SKIP() << missing << " has no body yet";
    if (!have_fake_server_jdk()) GTEST_SKIP() << "no Java 17 JDK";
    LauncherHome home;
    ModrinthFakes fakes;
    fakes.api.route("GET", "/v2/search",
                    FakeResponse{.body = R"({"hits":[{"project_id":"GAMMA001","slug":"gamma","title":"Gamma Pack"}],)"
                                         R"("offset":0,"limit":12,"total_hits":1})"});
    publish(fakes.api, fakes.cdn, "GAMMA001", "Gamma Pack", {.loader = "datapack", .bytes = datapack_zip("gamma")});
    // Kept in a variable so that the file on disk can be compared with the published bytes after
    // the update.
    const auto delta_v2 = datapack_zip("delta 2");
    publish(fakes.api, fakes.cdn, "DELTA001", "Delta Pack", {.version = "v2", .loader = "datapack", .bytes = delta_v2});
    ScopedEnv dist{"RUVO_E2E_DIST", RUVO_FRONTEND_DIST};

    RunningLauncher launcher;
    const fs::path server_dir = *launcher.app().app_data_dir() / "servers" / "local";
    lay_out_fake_server(server_dir, {});
    const auto delta_v1 = datapack_zip("delta 1");
    // The file name is built from project id and version id, and the suffix .disabled marks it as
    // switched off. The path is relative to the server folder, as the record stores it.
    const std::string old_path = "second/datapacks/ruvo-DELTA001-DELTA001-v1.zip.disabled";
    // An output stream does not create folders, so the second world's datapacks folder has to
    // exist first.
    fs::create_directories((server_dir / old_path).parent_path());
    std::ofstream(server_dir / old_path, std::ios::binary) << delta_v1;
    // The record has to agree with the file just written: the same path, the sha256 of its bytes,
    // and enabled false beside the .disabled suffix. Its version is v1 while v2 is published,
    // which is what makes an update available.
    server::Extension delta{.project_id = "DELTA001", .version_id = "DELTA001-v1", .title = "Delta Pack", .kind = "datapack",
                            .engine = "vanilla", .world = "second", .path = old_path,
                            .hash = *core::digest_hex(delta_v1, "sha256"), .enabled = false, .game_versions = {"1.20.1"}};
    ASSERT_TRUE(server::write_extensions_json(server_dir / "ruvo-extensions.json", {delta}));

    ASSERT_EQ(run_scenario(launcher, "datapacks"), "");
    const auto store = Json::parse(TempDir::read(server_dir / "ruvo-extensions.json"));
    ASSERT_EQ(store.size(), 2U) << store.dump();
    // A missing project yields a null value. Looking up a key in that gives null again, so the
    // checks below fail without crashing.
    const auto record = [&](std::string_view id) {
        const auto found = std::ranges::find_if(store, [&](const Json& entry) { return entry["project_id"] == id; });
        return found == store.end() ? Json() : *found;
    };
    EXPECT_EQ(record("DELTA001")["world"], "second");
    EXPECT_EQ(record("DELTA001")["enabled"], false);
    EXPECT_EQ(record("DELTA001")["version_id"], "DELTA001-v2");
    // Only the version part of the path changed, from v1 to v2: the world folder and the suffix
    // are the same as before.
    EXPECT_EQ(record("DELTA001")["path"], "second/datapacks/ruvo-DELTA001-DELTA001-v2.zip.disabled");
    EXPECT_EQ(TempDir::read(server_dir / "second/datapacks/ruvo-DELTA001-DELTA001-v2.zip.disabled"), delta_v2);
    // The update replaced the old file and did not leave it beside the new one.
    EXPECT_FALSE(fs::exists(server_dir / old_path));
    EXPECT_EQ(record("GAMMA001")["kind"], "datapack");
    EXPECT_EQ(record("GAMMA001")["world"], "world");
    EXPECT_FALSE(fs::exists(server_dir / "world/datapacks/ruvo-DELTA001-DELTA001-v2.zip")) << "not in the active world";
    for (const char* shot : {"server-extensions-datapack-installed", "server-extensions-datapack-updated"}) {
        EXPECT_TRUE(fs::exists(fs::path(RUVO_TEST_OUTPUT_DIR) / "frontend" / (std::string(shot) + ".png"))) << shot;
    }
}

}  // namespace frontend_server_extensions_detail
}  // namespace ruvo::test
