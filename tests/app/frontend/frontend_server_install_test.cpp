// The Server screen in headless Chromium against the real core on the headless shell, installing
// from the loopback fake of Mojang's hosts whose server download is the stand-in server jar
// (frontend/e2e/server_install.mjs): an install whose download breaks off, install, generated hints, start, a game client's ping,
// hints for a typed command, the overview window's own page, stop.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "app/startup/running_launcher.hpp"
#include "page_fixtures.hpp"
#include "settings/settings_file.hpp"
#include "support/fake_http_server.hpp"
#include "support/fake_mojang_services.hpp"
#include "support/fake_server.hpp"
#include "support/peers/game_peers.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::test {
namespace frontend_server_install_detail {

namespace fs = std::filesystem;

TEST(FrontendServerInstall, InstallsStartsPingsHintsAndStopsFromTheOverview) {
    if (!have_fake_server_jdk()) GTEST_SKIP() << "no Java 17 JDK";
    RUVO_NEED_GAME_PEERS();
    LauncherHome home;
    FakeMojangServices mojang({.server_jar = fake_server_jar(), .default_port = true});
    mojang.cut(mojang.server_jar_path("1.20.1"), 4096, 1);
    // The install form's releases come from the launcher's version catalogue.
    FakeHttpServer catalogue{{.https = true, .hosts = {"api.ruvo.example"}}};
    catalogue.route("GET", "/minecraftversions/", FakeResponse{.body = page_fixtures::catalogue_json});
    ScopedEndpoints endpoints([&](auto& e) {
        close_every_endpoint(e);
        mojang.apply_to(e);
        catalogue.apply_to(e);
        e.maker_api = catalogue.origin();
    });
    ScopedEnv dist{"RUVO_E2E_DIST", RUVO_FRONTEND_DIST};
    const auto port = free_loopback_port();
    ScopedEnv hosting_port{"RUVO_LOCAL_HOSTING_PORT", std::to_string(port).c_str()};
    RunningLauncher launcher;
    auto chosen = settings::load_settings(launcher.app());
    chosen.java_executable = fake_server_java().string();
    ASSERT_TRUE(settings::write_settings_file(launcher.app(), chosen));
    const fs::path shots = fs::path(RUVO_TEST_OUTPUT_DIR) / "frontend";
    const fs::path scenario = fs::path(RUVO_FRONTEND_DIR) / "e2e" / "server_install.mjs";
    const fs::path ping = fs::path(RUVO_TEST_PEERS_DIR) / "ping.mjs";

    const auto install = run_tool({"node", scenario.string(), launcher.address(), shots.string(), "install",
                                   ping.string(), std::to_string(port)},
                                  RUVO_FRONTEND_DIR);
    ASSERT_EQ(install.exit_code, 0) << install.output;
    ASSERT_TRUE(wait_until([&] { return launcher.app().find_window("server-overview") != nullptr; }));
    const auto overview = run_tool({"node", scenario.string(), launcher.address("server-overview"), shots.string(), "overview"},
                                   RUVO_FRONTEND_DIR);
    ASSERT_EQ(overview.exit_code, 0) << overview.output;

    const fs::path server_dir = *launcher.app().app_data_dir() / "servers" / "local";
    EXPECT_TRUE(fs::exists(server_dir / "ruvo-command-report.json"));
    for (const char* shot : {"server-install-form", "server-install-broke-off", "server-installed", "server-generated-hints", "server-running",
                             "server-hints", "server-overview", "server-overview-stopped"}) {
        EXPECT_TRUE(fs::exists(shots / (std::string(shot) + ".png"))) << shot;
    }
}

}  // namespace frontend_server_install_detail
}  // namespace ruvo::test
