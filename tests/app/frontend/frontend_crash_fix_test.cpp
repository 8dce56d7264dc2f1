// The Play screen's crash view and Stop in headless Chromium against the real launcher on the
// headless shell in a test home: the compiled stand-in game crashes (or runs on), the maker's
// catalogue and crash-analysis backend are one loopback HTTPS fake, and the page's scenarios
// (frontend/e2e/crash_fix.mjs, stop.mjs) drive the screen and read their effects on disk.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "accounts/account_store.hpp"
#include "app/startup/running_launcher.hpp"
#include "core/folders.hpp"
#include "settings/settings_file.hpp"
#include "support/fake_game.hpp"
#include "support/fake_http_server.hpp"
#include "support/fake_mojang_services.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::test {
namespace frontend_crash_fix_detail {

namespace fs = std::filesystem;

// 1.19.4 is listed beside the latest release because a command in full_answer selects it.
constexpr const char* catalogue_json = R"({
  "latest": {"release": "1.20.1", "snapshot": "1.20.1"},
  "versions": [
    {"id": "1.20.1", "type": "release", "releaseTime": "2023-06-12T13:25:51+00:00"},
    {"id": "1.19.4", "type": "release", "releaseTime": "2023-03-14T12:56:18+00:00"}
  ]
})";

// Asks for detail; the crash test expects a request at both analysis addresses.
constexpr const char* quick_answer = R"({"cause": "Possibly too little memory", "confidence": 0.7, "needs_detail": true,
  "findings": [{"id": "oom", "label": "Heap exhausted", "probability": 0.7}], "took_ms": 40})";

// The second command is the one the page unticks.
constexpr const char* full_answer = R"({"cause": "The game ran out of memory",
  "fix": "Give the game more memory and clear its natives.", "direct_fix": true,
  "commands": [{"op": "increase_ram_gb", "by": 1}, {"op": "set_selected_version", "version_id": "1.19.4"},
               {"op": "clear_natives_cache", "version_id": "1.20.1"}]})";

// One constant for the endpoint record and for the header check, so the test sees that the
// configured key is the one sent.
const std::string analysis_key(64, 'c');

// The expiry is in seconds since the epoch and lies a day ahead, so the token does not run out
// during a test. The access token is a distinctive text because the crash test searches the sent
// bodies for it.
accounts::StoredAccount player() {
    const auto in_a_day = std::chrono::duration_cast<std::chrono::seconds>(
                              (std::chrono::system_clock::now() + std::chrono::hours(24)).time_since_epoch())
                              .count();
    return {.id = "0123456789abcdef0123456789abcdef", .username = "Tester", .msa_refresh_token = "msa-refresh",
            .mc_access_token = "mc-access-for-the-page", .mc_refresh_token = "", .expires_at = in_a_day};
}

// Builds the world in the order in which its parts need each other: the fakes, the endpoints that
// point at them, the stored account, and last the launcher that uses all three. A scenario script
// then drives the page, and the tests check what it left behind in requests, processes and
// pictures.
class FrontendCrashFix : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so the pointers left null here
        // are not used.
        if (!have_fake_game_jdk()) GTEST_SKIP() << "no Java 17 JDK";
        mojang = std::make_unique<FakeMojangServices>(FakeMojangOptions{.client_jar = fake_game_jar()});
        maker.route("GET", "/minecraftversions/", FakeResponse{.body = catalogue_json});
        maker.route("POST", "/crashanalysisApi/qiv.php", FakeResponse{.body = quick_answer});
        maker.route("POST", "/crashanalysisApi/index.php", FakeResponse{.body = full_answer});
        // Everything is closed first and the fakes are opened after that; the other way round,
        // closing would wipe out their addresses. A service without a fake stays closed instead of
        // reaching the network.
        endpoints = std::make_unique<ScopedEndpoints>([&](core::http::Endpoints& record) {
            close_every_endpoint(record);
            mojang->apply_to(record);
            maker.apply_to(record);
            record.maker_api = maker.origin();
            record.maker_backend = maker.origin();
            record.crash_analysis_api_key = analysis_key;
        });
        accounts::AccountStore store;
        // Saved before the launcher is created, so that it starts with a player already signed in.
        store.accounts = {player()};
        store.active_account_id = store.accounts[0].id;
        ASSERT_TRUE(accounts::save_account_store(nullptr, store));
        launcher = std::make_unique<RunningLauncher>();
    }

    ToolRun run_scenario(const char* name) {
        return run_tool({"node", (fs::path(RUVO_FRONTEND_DIR) / "e2e" / name).string(), launcher->address(),
                         (fs::path(RUVO_TEST_OUTPUT_DIR) / "frontend").string()},
                        RUVO_FRONTEND_DIR);
    }

    // A stand-in game of this test: its command line names the test's home.
    bool game_runs() const { return run_tool({"pgrep", "-f", home.root().string()}).exit_code == 0; }

    // A killed process leaves the process table a moment after the kill returns.
    bool game_gone_soon() const {
        // 100 tries with pauses of 100 ms: about ten seconds, plus the time pgrep takes.
        for (int tries = 0; tries < 100; ++tries) {
            if (!game_runs()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // Gives copies, which stay valid while the fake goes on recording.
    std::vector<RecordedRequest> analysis_requests(const std::string& path) const {
        std::vector<RecordedRequest> found;
        for (const auto& request : maker.requests()) {
            if (request.method == "POST" && request.path() == path) found.push_back(request);
        }
        return found;
    }

    // Members are destroyed in reverse order, so the launcher goes first, then the endpoint
    // override, then the fakes, and the test home last. Keep this order when adding a member.
    LauncherHome home;
    ScopedEnv dist{"RUVO_E2E_DIST", RUVO_FRONTEND_DIST};
    FakeHttpServer maker{{.https = true, .hosts = {"api.ruvo.example"}}};
    std::unique_ptr<FakeMojangServices> mojang;
    std::unique_ptr<ScopedEndpoints> endpoints;
    std::unique_ptr<RunningLauncher> launcher;
};

TEST_F(FrontendCrashFix, CrashIsAnalysedAFixAppliedAndUndone) {
    const fs::path game_dir = core::minecraft_dir();
    const std::string last_words = "java.lang.OutOfMemoryError: Java heap space";
    // The exit code and the last words come back below: both must turn up in what is sent for
    // analysis.
    write_fake_game_properties(game_dir, {.exit_code = 1, .live_ms = 2500, .last_words = last_words});
    const fs::path natives = core::ruvo_data_dir() / "natives" / "1.20.1";
    // The scenario runs in a process of its own and learns through these variables where to look
    // for the effects of the fix and its undoing.
    ScopedEnv settings_env("RUVO_E2E_SETTINGS", settings::settings_file_path(nullptr).c_str());
    ScopedEnv natives_env("RUVO_E2E_NATIVES", natives.c_str());

    const auto run = run_scenario("crash_fix.mjs");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_FALSE(game_runs());

    // Each analysis was asked once, keyed, with the crash the page showed.
    for (const char* path : {"/crashanalysisApi/qiv.php", "/crashanalysisApi/index.php"}) {
        const auto sent = analysis_requests(path);
        // An assertion, not an expectation, because the lines below index the first request.
        ASSERT_EQ(sent.size(), 1U) << path;
        EXPECT_EQ(sent[0].headers.get("X-API-Key"), analysis_key) << path;
        const auto body = nlohmann::json::parse(sent[0].body);
        EXPECT_TRUE(body["error"].get<std::string>().starts_with("Minecraft exited unexpectedly with exit code 1"))
            << body["error"];
        EXPECT_NE(body["logs"].get<std::string>().find(last_words), std::string::npos) << path;
        // Searched in the raw body, so a token in the logs or in any other field would be found.
        EXPECT_EQ(sent[0].body.find("mc-access-for-the-page"), std::string::npos) << "the access token went out";
    }

    const fs::path shots = fs::path(RUVO_TEST_OUTPUT_DIR) / "frontend";
    for (const char* state : {"crash-fix-analysed", "crash-fix-applied", "crash-fix-undone"}) {
        EXPECT_TRUE(fs::exists(shots / (std::string(state) + ".png"))) << state;
    }
}

// The analysis service refuses; the catalogue stays served, so the game can be launched.
TEST_F(FrontendCrashFix, WithTheAnalysisServiceUnreachableTheViewSaysSoAndRetries) {
    write_fake_game_properties(core::minecraft_dir(), {.exit_code = 1, .live_ms = 2500});
    // Laid over the fixture's endpoints and changes the backend alone; maker_api still points at
    // the fake. Being local, it is undone before the fixture's own override.
    ScopedEndpoints refusing{[](core::http::Endpoints& record) { record.maker_backend = "https://127.0.0.1:9"; }};
    const auto run = run_scenario("crash_offline.mjs");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    // The fake is still running, so an empty list shows that the override really kept the requests
    // away from it.
    EXPECT_TRUE(analysis_requests("/crashanalysisApi/qiv.php").empty());
    EXPECT_TRUE(fs::exists(fs::path(RUVO_TEST_OUTPUT_DIR) / "frontend" / "crash-fix-unreachable.png"));
}

TEST_F(FrontendCrashFix, StopEndsTheRunningGame) {
    // The game would live for 60 s, far longer than the ten seconds or so that game_gone_soon()
    // waits, so that it does not pass for stopped by simply running out.
    write_fake_game_properties(core::minecraft_dir(), {.exit_code = 0, .live_ms = 60000});
    const auto run = run_scenario("stop.mjs");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(game_gone_soon()) << "the stopped game still runs";
}

}  // namespace frontend_crash_fix_detail
}  // namespace ruvo::test
