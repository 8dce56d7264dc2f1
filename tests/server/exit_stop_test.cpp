/*
 * Exercises the exit hook stop_local_server_on_exit against a fake server process and an app
 * handle that records exit requests. The hook returns false when it has nothing to wait for or an
 * earlier call already took the exit, and true when it holds the exit: a runtime task then polls
 * until the server's operation ends or the limit passes, and requests exit 0 itself. On its first
 * call it ends sharing and sets the closing flag before it returns. The recorded exits are
 * therefore read after the runtime has gone idle, apart from one check that none has come yet.
 */
#include "server/state/exit_stop.hpp"

#include <atomic>
#include <memory>

#include <gtest/gtest.h>

#include "core/runtime.hpp"
#include "hosting/local_hosting_state.hpp"
#include "server/state/local_server_state.hpp"
#include "support/attached_server.hpp"
#include "support/fake_server.hpp"
#include "support/temp_dir.hpp"
#include "support/recording_app_handle.hpp"

namespace ruvo::server {
namespace {

using namespace std::chrono_literals;

// Notes, at each exit request, whether the server's operation had ended by then.
class ExitWatchingApp : public test::RecordingAppHandle {
public:
    std::shared_ptr<LocalServerState> server = std::make_shared<LocalServerState>();
    std::shared_ptr<hosting::LocalHostingState> hosting = std::make_shared<hosting::LocalHostingState>();
    // Atomic because the runtime's task writes it through request_exit while the test reads it
    // from its own thread.
    std::atomic<bool> free_at_exit{false};

    ExitWatchingApp() {
        states().manage(server);
        states().manage(hosting);
    }
    void request_exit(int code) override {
        // Taken before the base class records the code, so a recorded exit already has its flag.
        free_at_exit = !server->data->lock()->busy;
        RecordingAppHandle::request_exit(code);
    }
};

// The limit is long, so with these times the exit is expected from the operation ending, not from
// time running out.
constexpr StopWaitTimes quick{.poll = 10ms, .limit = 60s};

class StopOnExit : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::have_fake_server_jdk()) GTEST_SKIP() << "no Java 17 JDK";
        // Sharing starts as online with a message, so that expect_sharing_stopped sees a real
        // change.
        app->hosting->phase = "online";
        app->hosting->message = "shared";
    }
    void expect_sharing_stopped() {
        EXPECT_EQ(app->hosting->phase, "offline");
        EXPECT_EQ(app->hosting->message, std::nullopt);
    }

    std::filesystem::path server_dir() const { return temp / "servers/local"; }

    test::TempDir temp;
    std::shared_ptr<ExitWatchingApp> app = std::make_shared<ExitWatchingApp>();
};

TEST_F(StopOnExit, ARunningServerGetsStopAndTheExitWaitsForItsEnd) {
    auto running = test::AttachedServer::start(*app->server, server_dir());
    ASSERT_TRUE(running->wait_until_ready());

    EXPECT_TRUE(stop_local_server_on_exit(app, quick));
    EXPECT_TRUE(app->server->closing->load());
    expect_sharing_stopped();

    ASSERT_TRUE(core::wait_for_runtime_idle(60s));
    EXPECT_TRUE(running->heard_stop());
    EXPECT_EQ(app->exit_requests(), std::vector<int>{0});
    EXPECT_TRUE(app->free_at_exit);
    EXPECT_TRUE(running->ended());
}

TEST_F(StopOnExit, AServerThatIgnoresStopIsLeftAtTheLimit) {
    auto stubborn = test::AttachedServer::start(*app->server, server_dir(), {.ignore_stop = true});
    ASSERT_TRUE(stubborn->wait_until_ready());

    EXPECT_TRUE(stop_local_server_on_exit(app, {.poll = 10ms, .limit = 300ms}));
    ASSERT_TRUE(core::wait_for_runtime_idle(60s));
    EXPECT_EQ(app->exit_requests(), std::vector<int>{0});
    // At the 300 ms limit, about 30 polls of 10 ms, the exit goes ahead with the operation still
    // busy and the process alive.
    EXPECT_FALSE(app->free_at_exit);
    EXPECT_TRUE(stubborn->heard_stop());
    EXPECT_FALSE(stubborn->ended());
}

TEST_F(StopOnExit, OnlyTheFirstRequestDoesTheWork) {
    auto stubborn = test::AttachedServer::start(*app->server, server_dir(), {.ignore_stop = true});
    ASSERT_TRUE(stop_local_server_on_exit(app, {.poll = 10ms, .limit = 300ms}));
    // Set back to online so that a second run of the hook's work would show by turning it offline
    // again.
    app->hosting->phase = "online";

    EXPECT_FALSE(stop_local_server_on_exit(app, quick));
    EXPECT_EQ(app->hosting->phase, "online");
    ASSERT_TRUE(core::wait_for_runtime_idle(60s));
    EXPECT_EQ(app->exit_requests(), std::vector<int>{0});
    // One request in spite of the many polls: a server that was already asked is not asked again.
    EXPECT_EQ(stubborn->stop_requests(), 1);
}

TEST_F(StopOnExit, AnIdleServerLetsTheExitGoOnButSharingStillEnds) {
    EXPECT_FALSE(stop_local_server_on_exit(app, quick));
    EXPECT_TRUE(app->server->closing->load());
    expect_sharing_stopped();
    ASSERT_TRUE(core::wait_for_runtime_idle(60s));
    EXPECT_TRUE(app->exit_requests().empty());
}

// An install or a file change holds the server with nothing to stop: the exit waits for it.
TEST_F(StopOnExit, AFileChangeHoldsTheExitUntilItEnds) {
    auto taken = ensure_server_stopped(*app->server);
    ASSERT_TRUE(taken);
    std::optional<ServerFileGuard> change(std::move(*taken));
    EXPECT_TRUE(stop_local_server_on_exit(app, quick));
    EXPECT_TRUE(app->exit_requests().empty());
    change.reset();
    ASSERT_TRUE(core::wait_for_runtime_idle(60s));
    EXPECT_EQ(app->exit_requests(), std::vector<int>{0});
    EXPECT_TRUE(app->free_at_exit);
}

// A start past its last closing check attaches its process after the hook's one request found
// nothing to stop; the waiting task asks again, so that server is stopped too.
TEST_F(StopOnExit, AServerAttachedAfterTheHookIsStillAskedToStop) {
    auto before_spawn = begin_server_operation(*app->server, phase::starting);
    ASSERT_TRUE(before_spawn);
    ASSERT_TRUE(stop_local_server_on_exit(app, quick));

    // The operation moves from before_spawn into the attached server, so the server stays busy
    // from before the hook until the new process ends.
    auto late = test::AttachedServer::attach(std::move(*before_spawn), server_dir());

    ASSERT_TRUE(core::wait_for_runtime_idle(60s));
    EXPECT_TRUE(late->heard_stop());
    EXPECT_TRUE(late->ended());
    EXPECT_EQ(app->exit_requests(), std::vector<int>{0});
}

}  // namespace
}  // namespace ruvo::server
