// The Server screen's Extensions panel in headless Chromium against the real core on the
// headless shell (frontend/e2e/server_extensions.mjs), with Modrinth as loopback https fakes:
// search, install with a dependency, a refused disable, disable, remove, import and a refusal.

#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/startup/running_launcher.hpp"
#include "commands/body_lookup.hpp"
#include "core/digest.hpp"
#include "support/fake_http_server.hpp"
#include "support/fake_server.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::test {
namespace frontend_server_extensions_detail {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

std::string plugin_jar(std::string_view name) {
    const std::string content = fmt::format("name: {}\n", name);
    return raw_zip({RawEntry{.name = "plugin.yml", .data = content, .crc32 = crc32_of(content), .size = content.size()}});
}

// One project with one release on the fakes.
void publish(FakeHttpServer& api, FakeHttpServer& cdn, std::string_view id, std::string_view title, Json dependencies) {
    const std::string bytes = plugin_jar(id);
    const std::string file = fmt::format("/data/{}.jar", id);
    const Json version{{"id", fmt::format("{}-v1", id)},
                       {"project_id", id},
                       {"name", title},
                       {"game_versions", {"1.20.1"}},
                       {"loaders", {"paper"}},
                       {"files", {{{"url", cdn.url(file)}, {"filename", "x.jar"}, {"size", bytes.size()}, {"primary", true},
                                   {"hashes", {{"sha1", *core::digest_hex(bytes, "sha1")}}}}}},
                       {"dependencies", dependencies}};
    api.route("GET", fmt::format("/v2/project/{}/version", id), FakeResponse{.body = Json::array({version}).dump()});
    api.route("GET", fmt::format("/v2/project/{}", id),
              FakeResponse{.body = Json{{"id", id}, {"title", title}, {"icon_url", "https://cdn.modrinth.test/i.png"}}.dump()});
    cdn.route("GET", file, FakeResponse{.body = bytes});
}

TEST(FrontendServerExtensions, ThePanelSearchesInstallsChangesAndImports) {
    for (const auto* name : {"local_server_extensions", "local_server_extension_search", "local_server_extension_install",
                             "local_server_extension_change", "local_server_extension_import"}) {
        if (!commands::has_bound_body(name)) GTEST_SKIP() << name << " has no body yet";
    }
    if (!have_fake_server_jdk()) GTEST_SKIP() << "no Java 17 JDK";
    LauncherHome home;
    FakeHttpServer api{{.https = true, .hosts = {"api.modrinth.test"}, .default_port = true}};
    FakeHttpServer cdn{{.https = true, .hosts = {"cdn.modrinth.test"}, .default_port = true}};
    ScopedEndpoints endpoints{[&](core::http::Endpoints& record) {
        close_every_endpoint(record);
        api.apply_to(record);
        cdn.apply_to(record);
        record.modrinth_api = "https://api.modrinth.test";
        record.modrinth_cdn = "https://cdn.modrinth.test";
    }};
    api.route("GET", "/v2/search",
              FakeResponse{.body = R"({"hits":[{"project_id":"ALPHA001","slug":"alpha","title":"Alpha Plugin",)"
                                   R"("description":"Does alpha things."}],"offset":0,"limit":12,"total_hits":1})"});
    publish(api, cdn, "ALPHA001", "Alpha Plugin", Json::array({{{"dependency_type", "required"}, {"project_id", "BETA0001"}}}));
    publish(api, cdn, "BETA0001", "Beta Library", Json::array());
    ScopedEnv dist{"RUVO_E2E_DIST", RUVO_FRONTEND_DIST};
    TempDir outside;
    const auto own = outside.write("My Own.jar", plugin_jar("mine"));
    ScopedEnv own_plugin{"RUVO_E2E_OWN_PLUGIN", own.c_str()};

    RunningLauncher launcher;
    const fs::path server_dir = *launcher.app().app_data_dir() / "servers" / "local";
    lay_out_fake_server(server_dir, {});
    auto config = Json::parse(TempDir::read(server_dir / "ruvo-server.json"));
    config["engine"] = "paper";
    {
        std::ofstream(server_dir / "ruvo-server.json") << config.dump();
    }

    const auto run = run_tool({"node", (fs::path(RUVO_FRONTEND_DIR) / "e2e" / "server_extensions.mjs").string(),
                               launcher.address(), (fs::path(RUVO_TEST_OUTPUT_DIR) / "frontend").string()},
                              RUVO_FRONTEND_DIR);
    ASSERT_EQ(run.exit_code, 0) << run.output;

    const auto store = Json::parse(TempDir::read(server_dir / "ruvo-extensions.json"));
    ASSERT_EQ(store.size(), 2U);
    EXPECT_EQ(store[0]["project_id"], "BETA0001");
    EXPECT_EQ(store[1]["local"], true);
    EXPECT_EQ(names_in(server_dir / "removed-content").size(), 1U);
    for (const char* shot : {"server-extensions-empty", "server-extensions-searched", "server-extensions-installed",
                             "server-extensions-disabled", "server-extensions-removed", "server-extensions-import-refused"}) {
        EXPECT_TRUE(fs::exists(fs::path(RUVO_TEST_OUTPUT_DIR) / "frontend" / (std::string(shot) + ".png"))) << shot;
    }
}

}  // namespace frontend_server_extensions_detail
}  // namespace ruvo::test
