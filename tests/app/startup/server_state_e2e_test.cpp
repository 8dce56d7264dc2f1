// The local server's state as the launcher's own page reaches it: the real start-up, its
// managed states and the bridge.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "running_launcher.hpp"
#include "server/admin/automation_state.hpp"
#include "server/state/local_server_state.hpp"
#include "support/fake_server.hpp"
#include "support/headless_page.hpp"
#include "support/peers/game_peers.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"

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
    EXPECT_EQ(launcher.app().state<server::AutomationState>().cancel_generation.load(), 1u);
}

// The close of "main" waits for a server the page started: it gets "stop", saves, ends, and only
// then does the launcher exit.
TEST(StartupServerState, ClosingMainStopsAStartedServerBeforeTheExit) {
    if (!test::have_fake_server_jdk()) GTEST_SKIP() << "no Java 17 JDK";
    LauncherHome home;
    const std::uint16_t port = test::free_loopback_port();
    test::ScopedEnv port_variable("RUVO_LOCAL_HOSTING_PORT", std::to_string(port).c_str());
    std::shared_ptr<server::LocalServerState> state;
    RunningLauncher launcher({"ruvo"}, [&](shell::App& app) { state = app.states().try_get<server::LocalServerState>(); });
    test::lay_out_fake_server(*launcher.app().app_data_dir() / "servers" / "local", {.port = port});
    const auto page = HeadlessPage::open(launcher.address());
    ASSERT_EQ(page.call("local_server_status").status, 200);
    const auto started = page.call("local_server_start");
    ASSERT_EQ(started.status, 200) << started.body;
    const auto phase = [&] { return std::string(state->data->lock()->phase); };
    ASSERT_TRUE(test::wait_until([&] { return phase() == "running"; })) << phase();

    ASSERT_TRUE(launcher.app().window("main")->close());
    EXPECT_EQ(launcher.exit_code(), 0);
    EXPECT_TRUE(state->closing->load());
    const auto data = state->data->lock();
    EXPECT_EQ(data->phase, "stopped") << data->message.value_or("");
    EXPECT_FALSE(data->busy);
    EXPECT_TRUE(std::any_of(data->console_log.begin(), data->console_log.end(),
                            [](const std::string& line) { return line.find("Saving worlds") != std::string::npos; }));
}

}  // namespace
}  // namespace ruvo::app
