// The launcher's real executable under its supervisor, its local server started from the page
// with the FakeServer, ended by signals: a polite one ends it as closing its window does, a
// launcher killed outright takes its server with it.
#include <csignal>

#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "kept_logs.hpp"
#include "launcher_process.hpp"
#include "platform/unique_fd.hpp"
#include "server/process_server_pid.hpp"
#include "support/exit_status_print.hpp"
#include "support/fake_server.hpp"
#include "support/headless_page.hpp"
#include "support/peers/game_peers.hpp"
#include "support/process_watch.hpp"
#include "support/wait_until.hpp"

namespace ruvo::app {
namespace {

using namespace std::chrono_literals;
using platform::ExitStatus;
using test::HeadlessPage;
using test::LauncherHome;
using test::LauncherProcess;

nlohmann::json status_of(const HeadlessPage& page) { return nlohmann::json::parse(page.call("local_server_status").body); }

// A launcher whose page has started the server and seen it running.
class LauncherWithServer {
public:
    explicit LauncherWithServer(test::FakeServerBehaviour behaviour = {})
        : server_dir(home.root() / "appdata" / "RUVO" / "servers" / "local") {
        test::lay_out_fake_server(server_dir, {.port = port, .behaviour = std::move(behaviour)});
    }

    // Starts the server from the launcher's page; the server's pid once it runs, else -1.
    pid_t start_server() {
        const auto address = launcher.main_window();
        if (address.empty()) return -1;
        page.emplace(HeadlessPage::open(address));
        const auto started = page->call("local_server_start");
        EXPECT_EQ(started.status, 200) << started.body;
        std::string phase;
        const bool running = test::wait_until([&] {
            phase = status_of(*page)["phase"];
            return phase == "running";
        });
        EXPECT_TRUE(running) << phase;
        if (!running) return -1;
        const pid_t server = server::test_support::process_running_in(server_dir);
        if (server > 0) server_handle = platform::UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, server, 0)));
        return server;
    }

    // By its pidfd, so that no other process that took its pid over is hit.
    void kill_server() const {
        if (server_handle) (void)::syscall(SYS_pidfd_send_signal, server_handle.get(), SIGKILL, nullptr, 0);
    }

    // A server that outlived what the test did to its launcher does not outlive the test.
    ~LauncherWithServer() { kill_server(); }

    LauncherHome home;
    std::uint16_t port = test::free_loopback_port();
    std::filesystem::path server_dir;
    LauncherProcess launcher{home, {{"RUVO_LOCAL_HOSTING_PORT", std::to_string(port)}}};
    std::optional<HeadlessPage> page;
    platform::UniqueFd server_handle;
};

// SIGTERM, SIGINT and SIGHUP, to the application or to its supervisor (a terminal's Ctrl+C and
// hangup reach only the supervisor): the exit sends the server its stop command and waits for it.
TEST(StopSignals, EndTheLauncherAsClosingItsWindowDoesAndTheServerHearsStop) {
    if (!test::have_fake_server_jdk()) GTEST_SKIP() << "no Java 17 JDK";
    const struct {
        int signal;
        bool to_supervisor;
    } cases[] = {{SIGTERM, false}, {SIGINT, false}, {SIGHUP, false}, {SIGTERM, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "signal " << c.signal << (c.to_supervisor ? " to the supervisor" : ""));
        // It hears "stop" (and says so on standard error) but runs on until the test ends it.
        LauncherWithServer run({.misbehaviours = {test::ServerMisbehaviour::ignore_stop,
                                                  test::ServerMisbehaviour::stderr_lines}});
        const pid_t server = run.start_server();
        ASSERT_GT(server, 0) << run.launcher.errors();
        const pid_t target = c.to_supervisor ? run.launcher.supervisor() : run.launcher.application();
        ASSERT_GT(target, 1);
        ASSERT_EQ(::kill(target, c.signal), 0);

        nlohmann::json polled;
        ASSERT_TRUE(test::wait_until([&] {
            if (run.launcher.ended()) return true;
            polled = status_of(*run.page);
            return test::logs_hold(polled, "[stderr] console read: stop");
        })) << polled.dump();
        ASSERT_FALSE(run.launcher.ended()) << "it ended without stopping its server: " << run.launcher.errors();
        EXPECT_EQ(polled["phase"], "stopping");

        run.kill_server();
        EXPECT_EQ(run.launcher.await_end(), ExitStatus::exited(0)) << run.launcher.errors();
        EXPECT_EQ(server::test_support::process_running_in(run.server_dir), -1);
    }
}

// A launcher that dies outright takes its server with it: the supervisor ends a crashed
// application's job and starts it again; an application whose supervisor died ends its job.
TEST(StopSignals, ALauncherKilledOutrightLeavesNoServerRunning) {
    if (!test::have_fake_server_jdk()) GTEST_SKIP() << "no Java 17 JDK";
    {
        SCOPED_TRACE("the application killed");
        LauncherWithServer run;
        const pid_t server = run.start_server();
        ASSERT_GT(server, 0) << run.launcher.errors();
        ASSERT_EQ(::kill(run.launcher.application(), SIGKILL), 0);
        EXPECT_TRUE(test::ends_within(server, 30s)) << "the server outlived its launcher";
        const auto again = run.launcher.main_window(2);
        ASSERT_FALSE(again.empty()) << "started again: " << run.launcher.errors();
        // An answered call: its loop runs, so the stop signal reaches an application that takes it.
        EXPECT_EQ(HeadlessPage::open(again).call("local_server_status").status, 200);
        ASSERT_EQ(::kill(run.launcher.supervisor(), SIGTERM), 0);
        EXPECT_EQ(run.launcher.await_end(), ExitStatus::exited(0)) << run.launcher.errors();
        EXPECT_NE(run.launcher.errors().find("[RUVO] Absturz 0xe0000009, starte neu"), std::string::npos)
            << run.launcher.errors();
    }
    {
        SCOPED_TRACE("the supervisor killed");
        LauncherWithServer run;
        const pid_t server = run.start_server();
        ASSERT_GT(server, 0) << run.launcher.errors();
        const pid_t application = run.launcher.application();
        ASSERT_EQ(::kill(run.launcher.supervisor(), SIGKILL), 0);
        EXPECT_TRUE(test::ends_within(server, 30s)) << "the server outlived its launcher";
        EXPECT_TRUE(test::ends_within(application, 30s)) << "the application outlived its supervisor";
        EXPECT_EQ(run.launcher.await_end(), ExitStatus::killed(SIGKILL));
    }
}

}  // namespace
}  // namespace ruvo::app
