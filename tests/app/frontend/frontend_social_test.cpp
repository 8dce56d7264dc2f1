// The in-game link through the real start-up: the receiver that setup_app starts, the page's
// social store and the Mods panel in headless Chromium (scenario e2e/social.mjs).

#include <filesystem>
#include <mutex>
#include <vector>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/startup/running_launcher.hpp"
#include "core/http_server.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::test {
namespace {

namespace fs = std::filesystem;

ToolRun run_social_scenario(const std::string& address) {
    const fs::path frontend = RUVO_FRONTEND_DIR;
    const fs::path shots = fs::path(RUVO_TEST_OUTPUT_DIR) / "frontend";
    return run_tool({"node", (frontend / "e2e" / "social.mjs").string(), address, shots.string()}, frontend);
}

std::uint16_t unused_loopback_port() {
    auto probe = core::http_server::Server::bind("127.0.0.1", 0);
    return probe ? (*probe)->local_port() : 0;
}

TEST(FrontendSocial, TheModsRequestsShowInThePanelAndThePageFriendsReachItsNextPoll) {
    LauncherHome home;
    ScopedEndpoints offline{close_every_endpoint};
    ScopedEnv dist{"RUVO_E2E_DIST", RUVO_FRONTEND_DIST};
    const std::string port = std::to_string(unused_loopback_port());
    ScopedEnvSet ports{{"RUVO_IPC_PORT", port.c_str()}, {"RUVO_E2E_IPC_PORT", port.c_str()}};

    std::mutex mutex;
    std::vector<std::string> heard;  // what the core sent the pages of the link's events
    RunningLauncher launcher({"ruvo"}, [&](shell::App& app) {
        for (const char* name : {"mod-friend-action", "mod-invite-to-world", "mod-refresh-friends"})
            app.listen(name, [&, name](const std::string& payload) {
                std::lock_guard lock(mutex);
                heard.push_back(std::string(name) + " " + payload);
            });
    });
    const auto run = run_social_scenario(launcher.address());
    ASSERT_EQ(run.exit_code, 0) << run.output;

    std::lock_guard lock(mutex);
    EXPECT_THAT(heard, ::testing::IsSupersetOf({R"(mod-friend-action {"action":"send-request","username":"Alex"})",
                                                R"(mod-invite-to-world {"username":"Steve"})",
                                                R"(mod-refresh-friends "poll")"}));
}

}  // namespace
}  // namespace ruvo::test
