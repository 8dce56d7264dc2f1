// The Server screen in headless Chromium against the real core on the headless shell, with the
// stand-in server jar laid out in the home as an install leaves it (frontend/e2e/server.mjs):
// a start refused on a taken port, start, running, console lines, clear, a save refused while it runs, stop.

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/startup/running_launcher.hpp"
#include "server_scenarios.hpp"
#include "settings/settings_file.hpp"
#include "support/fake_server.hpp"
#include "support/peers/game_peers.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::test {
namespace frontend_server_detail {

namespace fs = std::filesystem;

using server_scenarios::missing_row;
using server_scenarios::run_scenario;

class FrontendServer : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto missing = missing_row({"local_server_status", "local_server_start", "local_server_stop",
                                                     "local_server_clear_logs", "local_server_save_settings"});
            !missing.empty()) {
            GTEST_SKIP() << missing << " has no body yet";
        }
        if (!have_fake_server_jdk()) GTEST_SKIP() << "no Java 17 JDK";
    }

    // The server's Java is the machine's Java 17, chosen in the settings as a player would.
    fs::path lay_out_server(RunningLauncher& launcher, const FakeServerBehaviour& behaviour = {}) {
        auto chosen = settings::load_settings(launcher.app());
        chosen.java_executable = fake_server_java().string();
        EXPECT_TRUE(settings::write_settings_file(launcher.app(), chosen));
        const fs::path server_dir = *launcher.app().app_data_dir() / "servers" / "local";
        lay_out_fake_server(server_dir, {.port = port, .behaviour = behaviour});
        return server_dir;
    }

    LauncherHome home;
    ScopedEndpoints offline{close_every_endpoint};
    ScopedEnv dist{"RUVO_E2E_DIST", RUVO_FRONTEND_DIST};
    const std::uint16_t port = free_loopback_port();
    ScopedEnv hosting_port{"RUVO_LOCAL_HOSTING_PORT", std::to_string(port).c_str()};
};

TEST_F(FrontendServer, TheScreenStartsTheServerShowsItsConsoleRefusesASaveWhileRunningAndStopsIt) {
    RunningLauncher launcher;
    const fs::path server_dir = lay_out_server(launcher);
    const std::string config_before = TempDir::read(server_dir / "ruvo-server.json");

    ASSERT_EQ(run_scenario(launcher, "server.mjs"), "");

    // The refused save wrote nothing.
    EXPECT_EQ(TempDir::read(server_dir / "ruvo-server.json"), config_before);
    for (const char* shot : {"server-stopped", "server-start-refused", "server-running", "server-console", "server-cleared",
                             "server-refused-save", "server-stopped-again"}) {
        EXPECT_TRUE(fs::exists(fs::path(RUVO_TEST_OUTPUT_DIR) / "frontend" / (std::string(shot) + ".png"))) << shot;
    }
}

// The sections walked while the start waits for the server's ready line (frontend/e2e/server_walk.mjs).
TEST_F(FrontendServer, EverySectionKeepsTheBarTheConsoleAndTheStartsProgressInReach) {
    RunningLauncher launcher;
    const fs::path server_dir = lay_out_server(launcher, {.ready_gate = "ready-gate"});
    ScopedEnv gate{"RUVO_E2E_READY_GATE", (server_dir / "ready-gate").c_str()};

    ASSERT_EQ(run_scenario(launcher, "server_walk.mjs"), "");
    for (const char* section : {"console", "players", "worlds", "content", "automation", "software", "sharing"}) {
        const auto shot = fs::path(RUVO_TEST_OUTPUT_DIR) / "frontend" / ("server-section-" + std::string(section) + ".png");
        EXPECT_TRUE(fs::exists(shot)) << shot;
    }
}

}  // namespace frontend_server_detail
}  // namespace ruvo::test
