// The local server's state as the launcher's own page reaches it: the real start-up, its
// managed states and the bridge.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "running_launcher.hpp"
#include "server/admin/automation_state.hpp"
#include "support/headless_page.hpp"

namespace ruvo::app {
namespace {

using test::HeadlessPage;
using test::LauncherHome;
using test::RunningLauncher;

TEST(StartupServerState, ThePagePollsAndStopsThroughTheManagedStates) {
    LauncherHome home;
    RunningLauncher launcher;
    const auto page = HeadlessPage::open(launcher.address());

    const auto status = page.call("local_server_status");
    ASSERT_EQ(status.status, 200) << status.body;
    EXPECT_EQ(status.body, R"({"phase":"not-installed","installed":null,"message":null,"logs":[],"file_busy":false})");

    const auto stop = page.call("local_server_stop");
    EXPECT_NE(stop.status, 200);
    EXPECT_EQ(nlohmann::json::parse(stop.body), "The server is not running.");
    // The stop found the automation among the application's states.
    EXPECT_EQ(launcher.app().state<server::AutomationState>().stop_counter.load(), 1u);
}

}  // namespace
}  // namespace ruvo::app
