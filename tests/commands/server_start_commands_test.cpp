// The start row through the real dispatcher: its answer, the operation lock, and the stop row
// that follows it.

#include <gtest/gtest.h>

#include "call_fixture.hpp"
#include "server/state/local_server_state.hpp"
#include "support/fake_server.hpp"
#include "support/peers/game_peers.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"

namespace ruvo::commands::testing {
namespace {

// Members are built before the constructor body runs, so `app` gets a home folder that is ready
// and the port variable is already set by then. Both last for one test only, as gtest builds a new
// fixture for each.
class ServerStartCommands : public CallFixture {
protected:
    ServerStartCommands() {
        app = std::make_shared<test::RecordingAppHandle>(home.path());
        window = app->open_window("main");
    }
    // The phase is copied into a string while the lock is held, and the lock goes when the
    // function returns. A wait can therefore poll this without keeping the state locked between
    // two looks.
    std::string phase_now() {
        const auto data = server->data->lock();
        return std::string(data->phase);
    }

    test::TempDir home;
    // Must stand before `port_variable`, whose initialiser reads it: members are initialised in
    // the order they are declared.
    std::uint16_t port = test::free_loopback_port();
    test::ScopedEnv port_variable{"RUVO_LOCAL_HOSTING_PORT", std::to_string(port).c_str()};
};

TEST_F(ServerStartCommands, StartAnswersStartingAndStopAnswersStopping) {
    if (!test::have_fake_server_jdk()) GTEST_SKIP() << "no Java 17 JDK";
    test::lay_out_fake_server(home / "servers" / "local", {.port = port});
    ASSERT_TRUE(run("local_server_status").ok);  // the page has polled once: the configuration is held
    const auto started = run("local_server_start");
    ASSERT_TRUE(started.ok) << started.value;
    const auto status = parse(started.value);
    EXPECT_EQ(status["phase"], "starting");
    EXPECT_EQ(status["installed"]["port"], port);
    EXPECT_EQ(status["message"], nullptr);
    EXPECT_EQ(status["logs"], Json::array({"Starting local Minecraft server. The first start generates a new world\u2026"}));
    EXPECT_EQ(status["file_busy"], false);

    ASSERT_TRUE(test::wait_until([&] { return phase_now() == "running"; })) << phase_now();
    const auto again = run("local_server_start");
    ASSERT_FALSE(again.ok);
    EXPECT_EQ(again.value, "Stop the server and wait for it to finish before changing its files.");

    const auto stopped = run("local_server_stop");
    ASSERT_TRUE(stopped.ok) << stopped.value;
    EXPECT_EQ(parse(stopped.value)["phase"], "stopping");
    ASSERT_TRUE(test::wait_until([&] { return phase_now() == "stopped"; })) << phase_now();
}

TEST_F(ServerStartCommands, AHeldOperationLockRefusesTheStartAndChangesNothing) {
    const auto permit = server->try_acquire_operation();  // as a backup restore holds it
    ASSERT_TRUE(permit);
    const auto refused = run("local_server_start");
    ASSERT_FALSE(refused.ok);
    EXPECT_EQ(refused.value, "The server is busy with a backup or restart.");
    EXPECT_EQ(phase_now(), "not-installed");
    // Taken only after `phase_now()` has returned, because that function locks the same data
    // itself. Calling it while `data` is alive would ask for the lock twice on one thread.
    const auto data = server->data->lock();
    EXPECT_TRUE(data->console_log.empty());
}

}  // namespace
}  // namespace ruvo::commands::testing
