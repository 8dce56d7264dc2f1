// The Play screen follows real launches in headless Chromium: the launcher runs in-process on the
// headless shell in a test home, with loopback fakes of the game's file hosts and of the maker's
// version catalogue, and a compiled stand-in game whose exit code and last words each run sets.
// Every run of frontend/e2e/launch.mjs opens a fresh page on the same launcher.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "accounts/account_store.hpp"
#include "app/startup/running_launcher.hpp"
#include "core/folders.hpp"
#include "support/fake_game.hpp"
#include "support/fake_http_server.hpp"
#include "support/fake_mojang_services.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::test {
namespace frontend_launch_detail {

namespace fs = std::filesystem;

constexpr const char* catalogue_json = R"({
  "latest": {"release": "1.20.1", "snapshot": "1.20.1"},
  "versions": [
    {"id": "1.20.1", "type": "release", "releaseTime": "2023-06-12T13:25:51+00:00"},
    {"id": "1.19.4", "type": "release", "releaseTime": "2023-03-14T12:56:18+00:00"}
  ]
})";

accounts::StoredAccount player() {
    const auto in_a_day = std::chrono::duration_cast<std::chrono::seconds>(
                              (std::chrono::system_clock::now() + std::chrono::hours(24)).time_since_epoch())
                              .count();
    return {.id = "0123456789abcdef0123456789abcdef", .username = "Tester", .msa_refresh_token = "msa-refresh",
            .mc_access_token = "mc-access-for-the-page", .mc_refresh_token = "", .expires_at = in_a_day};
}

class FrontendLaunch : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have_fake_game_jdk()) GTEST_SKIP() << "no Java 17 JDK";
        mojang = std::make_unique<FakeMojangServices>(FakeMojangOptions{.client_jar = fake_game_jar()});
        catalogue.route("GET", "/minecraftversions/",
                        FakeResponse{.body = catalogue_json});
        endpoints = std::make_unique<ScopedEndpoints>([&](core::http::Endpoints& record) {
            close_every_endpoint(record);
            mojang->apply_to(record);
            catalogue.apply_to(record);
            record.maker_api = catalogue.origin();
        });
        accounts::AccountStore store;
        store.accounts = {player()};
        store.active_account_id = store.accounts[0].id;
        ASSERT_TRUE(accounts::save_account_store(nullptr, store));
        launcher = std::make_unique<RunningLauncher>();
    }

    // One run of the scenario on a fresh page; `step` picks what it does.
    ToolRun run_step(const char* step) {
        ScopedEnv chosen("RUVO_E2E_LAUNCH", step);
        return run_tool({"node", (fs::path(RUVO_FRONTEND_DIR) / "e2e" / "launch.mjs").string(), launcher->address(),
                         (fs::path(RUVO_TEST_OUTPUT_DIR) / "frontend").string()},
                        RUVO_FRONTEND_DIR);
    }

    // A stand-in game of this test: its command line names the test's home.
    bool game_runs() const { return run_tool({"pgrep", "-f", home.root().string()}).exit_code == 0; }

    LauncherHome home;
    ScopedEnv dist{"RUVO_E2E_DIST", RUVO_FRONTEND_DIST};
    FakeHttpServer catalogue{{.https = true, .hosts = {"api.ruvo.example"}}};
    std::unique_ptr<FakeMojangServices> mojang;
    std::unique_ptr<ScopedEndpoints> endpoints;
    std::unique_ptr<RunningLauncher> launcher;
};

TEST_F(FrontendLaunch, PlayFollowsTheStagesToAnExitACrashAFailedStartAndACancel) {
    const fs::path game_dir = core::minecraft_dir();

    // A cold start: every stage, the log filling, the game running and closing.
    write_fake_game_properties(game_dir, {.exit_code = 0, .live_ms = 3000});
    auto run = run_step("exit");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_FALSE(game_runs());

    // A crash after the start check: its diagnosis, and the action's command.
    write_fake_game_properties(game_dir, {.exit_code = 1,
                                          .live_ms = 2500,
                                          .last_words = "java.lang.UnsatisfiedLinkError: no lwjgl in java.library.path"});
    const fs::path natives = core::ruvo_data_dir() / "natives" / "1.20.1";
    ASSERT_TRUE(fs::is_directory(natives)) << "the started game had no natives to clear";
    run = run_step("crash");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_FALSE(fs::exists(natives)) << "the diagnosis's action cleared nothing";

    // A game that ends before the start check: the refusal's diagnosis.
    write_fake_game_properties(game_dir, {.exit_code = 3, .live_ms = 0});
    run = run_step("failed-start");
    ASSERT_EQ(run.exit_code, 0) << run.output;

    // Cancelled while the manifest is held at the fake: no game is started.
    write_fake_game_properties(game_dir, {.exit_code = 0, .live_ms = 60000});
    // The page waits for the signal file before it cancels, so the cancel meets the held request.
    mojang->hold(FakeMojangServices::manifest_path());
    const fs::path signal = home.root() / "cancel-now";
    ScopedEnv signal_env("RUVO_E2E_SIGNAL", signal.c_str());
    auto cancelling = std::async(std::launch::async, [&] { return run_step("cancel"); });
    const bool held = mojang->wait_until_held(FakeMojangServices::manifest_path(), std::chrono::seconds(60));
    std::ofstream(signal) << "go\n";
    run = cancelling.get();
    mojang->release(FakeMojangServices::manifest_path());
    EXPECT_TRUE(held) << "the launch never asked for the manifest";
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_FALSE(game_runs());

    const fs::path shots = fs::path(RUVO_TEST_OUTPUT_DIR) / "frontend";
    for (const char* state : {"launch-preparing", "launch-running", "launch-exited", "launch-crashed",
                              "launch-failed-start", "launch-cancelled"}) {
        EXPECT_TRUE(fs::exists(shots / (std::string(state) + ".png"))) << state;
    }
}

}  // namespace frontend_launch_detail
}  // namespace ruvo::test
