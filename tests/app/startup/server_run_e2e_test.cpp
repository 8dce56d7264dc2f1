// The local server started from the launcher's own page: the real start-up, dispatcher and
// managed states, the FakeServer laid out in the launcher's home, and the exit that waits for it.
#include <csignal>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "kept_logs.hpp"
#include "running_launcher.hpp"
#include "support/fake_server.hpp"
#include "support/headless_page.hpp"
#include "support/peers/game_peers.hpp"
#include "support/wait_until.hpp"

namespace ruvo::app {
namespace {

using test::HeadlessPage;
using test::LauncherHome;
using test::RunningLauncher;

// The process that works in `dir` (the server the page started there), or -1.
pid_t process_working_in(const std::filesystem::path& dir) {
    const auto wanted = std::filesystem::weakly_canonical(dir);
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path() / "cwd", error) == wanted && !error) {
            return std::stoi(entry.path().filename().string());
        }
    }
    return -1;
}

TEST(StartupServerRun, ThePageStartsTheServerAndTheExitWaitsForItsStop) {
    if (!test::have_fake_server_jdk()) GTEST_SKIP() << "no Java 17 JDK";
    LauncherHome home;
    const std::uint16_t port = test::free_loopback_port();
    test::ScopedEnv port_variable("RUVO_LOCAL_HOSTING_PORT", std::to_string(port).c_str());
    const auto server_dir = home.root() / "appdata" / "RUVO" / "servers" / "local";
    // It hears "stop" (and says so on standard error) but runs on until the test ends it.
    test::lay_out_fake_server(server_dir, {.port = port,
                                           .motd = "Started from the page",
                                           .behaviour = {.misbehaviours = {test::ServerMisbehaviour::ignore_stop,
                                                                           test::ServerMisbehaviour::stderr_lines}}});
    RunningLauncher launcher;
    const auto page = HeadlessPage::open(launcher.address());

    const auto started = page.call("local_server_start");
    ASSERT_EQ(started.status, 200) << started.body;
    const auto status = nlohmann::json::parse(started.body);
    EXPECT_EQ(status["phase"], "starting");
    EXPECT_EQ(status["logs"], nlohmann::json::array({"Starting local Minecraft server. The first start generates a new world\u2026"}));

    std::string phase;
    ASSERT_TRUE(test::wait_until([&] {
        phase = nlohmann::json::parse(page.call("local_server_status").body)["phase"];
        return phase == "running";
    })) << phase;
    if (test::have_game_peers()) {
        EXPECT_NE(test::ping_game_server("127.0.0.1", port).find("Started from the page"), std::string::npos);
    }

    ASSERT_TRUE(launcher.app().window("main")->close());
    nlohmann::json polled;
    ASSERT_TRUE(test::wait_until([&] {
        polled = nlohmann::json::parse(page.call("local_server_status").body);
        return test::logs_hold(polled, "[stderr] console read: stop");
    })) << polled.dump();
    EXPECT_EQ(polled["phase"], "stopping");
    EXPECT_FALSE(launcher.ended()) << "the exit must wait for the server";

    const pid_t server = process_working_in(server_dir);
    ASSERT_GT(server, 0);
    ASSERT_EQ(::kill(server, SIGKILL), 0);
    EXPECT_EQ(launcher.exit_code(), 0);
    EXPECT_EQ(process_working_in(server_dir), -1);
}

}  // namespace
}  // namespace ruvo::app
