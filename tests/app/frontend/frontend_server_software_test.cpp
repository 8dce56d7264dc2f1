// The Server screen's Software panel in headless Chromium against the real core on the headless
// shell (frontend/e2e/server_software.mjs): Paper installed from loopback fakes of its hosts, and
// Spigot refused without its JAR.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/startup/running_launcher.hpp"
#include "commands/body_lookup.hpp"
#include "core/digest.hpp"
#include "server/config/server_config.hpp"
#include "support/fake_http_server.hpp"
#include "support/fake_server.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::test {
namespace frontend_server_software_detail {

namespace fs = std::filesystem;

// Serves a build list and a jar from two fakes, lets a node script work the panel on a laid-out
// server, then checks that the stored engine is paper. The build list links to the file host, so
// both fakes exist before the answer is put together. The endpoints are replaced before the
// launcher starts, and the server folder is laid out after it, since the path comes from the app.
TEST(FrontendServerSoftware, ThePanelInstallsPaperAndShowsARefusal) {
    for (const auto* name : {"local_server_software", "local_server_paper_channels", "local_server_status"}) {
        if (!commands::has_bound_body(name)) GTEST_SKIP() << name << " has no body yet";
    }
    if (!have_fake_server_jdk()) GTEST_SKIP() << "no Java 17 JDK";
    FakeHttpServer api{{.https = true, .hosts = {"fill.papermc.io"}, .default_port = true}};
    FakeHttpServer files{{.https = true, .hosts = {"fill-data.papermc.io"}, .default_port = true}};
    const std::string jar = TempDir::read(fake_server_jar());
    // The checksum is taken from the bytes the file host serves, so the two agree.
    const nlohmann::json stable = {
        {"id", 3},
        {"channel", "STABLE"},
        {"downloads", {{"server:default", {{"url", files.url("/paper-3.jar")}, {"checksums", {{"sha256", *core::digest_hex(jar, "sha256")}}}}}}}};
    // Build 4 is newer than build 3, but it is a beta and has no downloads entry, so build 3 is
    // the one with a file to fetch.
    api.route("GET", "/v3/projects/paper/versions/1.20.1/builds",
              FakeResponse{.body = nlohmann::json::array({stable, {{"id", 4}, {"channel", "BETA"}}}).dump()});
    files.route("GET", "/paper-3.jar", FakeResponse{.body = jar});

    LauncherHome home;
    // Closing comes first, then both fakes are applied and the two Paper addresses are pointed at
    // them.
    ScopedEndpoints endpoints{[&](core::http::Endpoints& e) {
        close_every_endpoint(e);
        api.apply_to(e);
        files.apply_to(e);
        e.paper_api = api.origin();
        e.paper_files = files.origin();
    }};
    ScopedEnv dist{"RUVO_E2E_DIST", RUVO_FRONTEND_DIST};
    RunningLauncher launcher;
    const fs::path server_dir = *launcher.app().app_data_dir() / "servers" / "local";
    lay_out_fake_server(server_dir, {});

    const auto run = run_tool({"node", (fs::path(RUVO_FRONTEND_DIR) / "e2e" / "server_software.mjs").string(),
                               launcher.address(), (fs::path(RUVO_TEST_OUTPUT_DIR) / "frontend").string()},
                              RUVO_FRONTEND_DIR);
    ASSERT_EQ(run.exit_code, 0) << run.output;

    const auto config = server::load_server_config(server_dir);
    // The config must load before its engine can be read, and a failure prints the loader's own
    // error.
    ASSERT_TRUE(config) << config.error();
    EXPECT_EQ(config->engine, "paper") << "the refused Spigot run changed nothing";
    for (const char* shot : {"server-software-offered", "server-software-paper", "server-software-refused"}) {
        EXPECT_TRUE(fs::exists(fs::path(RUVO_TEST_OUTPUT_DIR) / "frontend" / (std::string(shot) + ".png"))) << shot;
    }
}

}  // namespace frontend_server_software_detail
}  // namespace ruvo::test
