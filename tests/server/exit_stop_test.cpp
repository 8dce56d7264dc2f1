#include "server/state/exit_stop.hpp"

#include <atomic>
#include <memory>

#include <gtest/gtest.h>

#include "core/runtime.hpp"
#include "support/recording_app_handle.hpp"

namespace ruvo::server {
namespace {

using namespace std::chrono_literals;

// A server that, once asked to stop, answers "running" `polls` more times and then ends;
// with -1 it never ends.
class StoppingServer : public ServerProcess {
public:
    explicit StoppingServer(int polls) : polls_(polls) {}
    bool running() override {
        if (!stop_requested || polls_ < 0) return true;
        if (polls_ == 0) return false;
        --polls_;
        return true;
    }
    Result<void> request_stop() override {
        stop_requested = true;
        return fail("the console did not take the command");
    }

    std::atomic<bool> stop_requested{false};

private:
    std::atomic<int> polls_;
};

// Notes, at each exit request, whether the server had ended by then.
class ExitWatchingApp : public test::RecordingAppHandle {
public:
    std::shared_ptr<StoppingServer> server;
    std::atomic<bool> server_ended_before_exit{false};
    void request_exit(int code) override {
        server_ended_before_exit = server && !server->running();
        RecordingAppHandle::request_exit(code);
    }
};

constexpr StopWaitTimes quick{.poll = 2ms, .limit = 30s};

class StopOnExit : public ::testing::Test {
protected:
    std::shared_ptr<ExitWatchingApp> shared_app = std::make_shared<ExitWatchingApp>();
    ExitWatchingApp& app = *shared_app;
    LocalServerState server;
    hosting::LocalHostingState hosting;

    void SetUp() override {
        hosting.phase = "online";
        hosting.message = "shared";
    }
    void expect_sharing_stopped() {
        EXPECT_EQ(hosting.phase, "offline");
        EXPECT_EQ(hosting.message, std::nullopt);
    }
};

TEST_F(StopOnExit, ARunningServerHoldsTheExitUntilItHasStopped) {
    app.server = std::make_shared<StoppingServer>(5);
    server.set_process(app.server);

    EXPECT_TRUE(stop_local_server_on_exit(shared_app, server, hosting, quick));
    EXPECT_TRUE(server.closing());
    EXPECT_TRUE(app.server->stop_requested);
    expect_sharing_stopped();

    ASSERT_TRUE(core::wait_for_runtime_idle(60s));
    EXPECT_EQ(app.exit_requests(), std::vector<int>{0});
    EXPECT_TRUE(app.server_ended_before_exit);
}

TEST_F(StopOnExit, GivesUpWaitingAtTheLimit) {
    app.server = std::make_shared<StoppingServer>(-1);
    server.set_process(app.server);

    EXPECT_TRUE(stop_local_server_on_exit(shared_app, server, hosting, {.poll = 2ms, .limit = 50ms}));
    ASSERT_TRUE(core::wait_for_runtime_idle(60s));
    EXPECT_EQ(app.exit_requests(), std::vector<int>{0});
    EXPECT_FALSE(app.server_ended_before_exit);
}

TEST_F(StopOnExit, OnlyTheFirstCallWaits) {
    app.server = std::make_shared<StoppingServer>(-1);
    server.set_process(app.server);

    ASSERT_TRUE(stop_local_server_on_exit(shared_app, server, hosting, {.poll = 2ms, .limit = 50ms}));
    hosting.phase = "online";
    EXPECT_FALSE(stop_local_server_on_exit(shared_app, server, hosting, quick));
    EXPECT_EQ(hosting.phase, "online");
    ASSERT_TRUE(core::wait_for_runtime_idle(60s));
    EXPECT_EQ(app.exit_requests(), std::vector<int>{0});
}

TEST_F(StopOnExit, WithoutARunningServerTheExitGoesOnAtOnce) {
    const struct {
        const char* what;
        std::shared_ptr<StoppingServer> process;
    } cases[] = {{"no process", nullptr}, {"ended process", std::make_shared<StoppingServer>(0)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LocalServerState fresh;
        hosting.phase = "online";
        if (c.process) {
            c.process->stop_requested = true;
            fresh.set_process(c.process);
        }
        EXPECT_FALSE(stop_local_server_on_exit(shared_app, fresh, hosting, quick));
        EXPECT_TRUE(fresh.closing());
        expect_sharing_stopped();
    }
    ASSERT_TRUE(core::wait_for_runtime_idle(60s));
    EXPECT_TRUE(app.exit_requests().empty());
}

TEST(LocalServerStateStart, IsNotInstalledWithNothingRunning) {
    LocalServerState state;
    auto operation = state.begin_operation();
    EXPECT_EQ(operation->status, "not-installed");
    EXPECT_TRUE(operation->console.empty());
    EXPECT_EQ(operation->process, nullptr);
    EXPECT_FALSE(state.closing());
}

}  // namespace
}  // namespace ruvo::server
