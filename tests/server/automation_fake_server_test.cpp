// A consistent backup of a FakeServer under the real start and supervisor: it stops on "stop",
// is backed up with its files free, and runs again afterwards.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/runtime.hpp"
#include "hosting/local_hosting_state.hpp"
#include "server/admin/automation_backup.hpp"
#include "server/admin/automation_state.hpp"
#include "server/process/server_start.hpp"
#include "server/state/server_control.hpp"
#include "server/worlds/backup_archive.hpp"
#include "server/worlds/backup_list.hpp"
#include "server/worlds/backup_paths.hpp"
#include "support/fake_server.hpp"
#include "support/peers/game_peers.hpp"
#include "support/recording_app_handle.hpp"
#include "support/runtime_task.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"
#include "leaves_no_server.hpp"

namespace ruvo::server {
namespace {

// Unlike the tests with a played process, these run a real child process, so every change of phase
// comes from the supervisor and has to be waited for.
class AutomationFakeServer : public LeavesNoServerBehind<> {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so no test starts a server that
        // was not laid out.
        if (!test::have_fake_server_jdk()) GTEST_SKIP() << "no Java 17 JDK";
        recording->states().manage(automation);
        recording->states().manage(server);
        recording->states().manage(hosting);
        test::lay_out_fake_server(server_dir, {.port = port});
    }
    // Used for the first start and for the one after the backup, so both servers are supervised
    // with the same short tick.
    StartOptions options() const {
        StartOptions quick;
        quick.limits.tick = std::chrono::milliseconds(50);
        return quick;
    }
    // Copied into a string while the lock is held, so that the value can be compared and printed
    // afterwards.
    std::string phase_now() { return std::string(server->data->lock()->phase); }
    std::vector<std::string> logs() {
        const auto data = server->data->lock();
        return {data->console_log.begin(), data->console_log.end()};
    }

    // Must stay above port_variable: members are initialised in the order they are declared, and
    // the variable's text is made from this number.
    std::uint16_t port = test::free_loopback_port();
    test::ScopedEnv port_variable{"RUVO_LOCAL_HOSTING_PORT", std::to_string(port).c_str()};
    std::shared_ptr<test::RecordingAppHandle> recording = std::make_shared<test::RecordingAppHandle>(temp.path());
    std::shared_ptr<core::AppHandle> app = recording;
    // The start takes no folder and finds it through the handle, so this has to be the same place
    // under the temp path.
    std::filesystem::path server_dir = temp / "servers" / "local";
    std::shared_ptr<AutomationState> automation = std::make_shared<AutomationState>();
    std::shared_ptr<LocalServerState> server = std::make_shared<LocalServerState>();
    std::shared_ptr<hosting::LocalHostingState> hosting = std::make_shared<hosting::LocalHostingState>();
};

TEST_F(AutomationFakeServer, ARunningServerIsStoppedBackedUpAndStartedAgain) {
    auto first = options();
    ASSERT_TRUE(test::run_on_runtime(start_local_server(app, *server, hosting, first)));
    // The start answers before the server is up. Without this wait the backup could meet the
    // starting phase, which it refuses.
    ASSERT_TRUE(test::wait_until([&] { return phase_now() == phase::running; })) << phase_now();

    AutomationRun run;
    // Gives the options for the start after the backup. No clock is set, so this run waits on the
    // default one.
    run.start_options = [this] { return options(); };
    std::optional<std::string> label("Scheduled backup");
    const auto taken = test::run_on_runtime(run_consistent_backup(app, std::move(label), std::move(run)));
    ASSERT_TRUE(taken) << taken.error();

    const auto listed = list_backups(server_dir);
    ASSERT_TRUE(listed && listed->size() == 1u);
    EXPECT_EQ(listed->front().label, "Scheduled backup");
    // The listing gives only the id; the archive is that id with ".zip" in the backups folder.
    const auto archive = backups_dir(server_dir).value() / (listed->front().id + ".zip");
    ASSERT_TRUE(std::filesystem::exists(archive)) << archive;
    // Lets another program read the archive: unzip -t checks the stored checksums without
    // extracting, and 0 means it found no error. The quotes keep a path with spaces in one piece.
    EXPECT_EQ(std::system(("unzip -tq '" + archive.string() + "'").c_str()), 0) << archive;

    // The run's answer does not say that the new server is already up, so the phase is polled
    // again.
    ASSERT_TRUE(test::wait_until([&] { return phase_now() == phase::running; })) << "started again: " << phase_now();
    EXPECT_TRUE(server->try_acquire_operation()) << "both locks were given back";
    EXPECT_TRUE(automation->runs.try_lock().owns_lock());
    ASSERT_TRUE(request_server_stop(*server));
    ASSERT_TRUE(test::wait_until([&] { return !server->data->lock()->busy; }));
}

// A file where the backups folder belongs: the archive cannot be written, and the server, stopped
// for it, runs again.
TEST_F(AutomationFakeServer, AFailedBackupStartsTheServerAgainAndAnswersTheBackupsError) {
    // The same path as the file written next; a folder cannot be created where a regular file
    // stands.
    const auto backups_parent = server_dir.parent_path() / "backups";
    temp.write("servers/backups", "in the way");
    auto first = options();
    ASSERT_TRUE(test::run_on_runtime(start_local_server(app, *server, hosting, first)));
    ASSERT_TRUE(test::wait_until([&] { return phase_now() == phase::running; })) << phase_now();

    AutomationRun run;
    // Counts only the start after the backup. The first one gets its options directly, so the
    // expected number is 1.
    int starts = 0;
    run.start_options = [this, &starts] {
        ++starts;
        return options();
    };
    std::optional<std::string> label("Manual backup");
    const auto taken = test::run_on_runtime(run_consistent_backup(app, std::move(label), std::move(run)));
    // The backup fails only after the server was stopped for it, so the run must start the server
    // again before it hands the error back.
    ASSERT_FALSE(taken);
    EXPECT_EQ(starts, 1) << "stopped for the backup and started again";
    ASSERT_TRUE(test::wait_until([&] { return phase_now() == phase::running; })) << "running again: " << phase_now();
    EXPECT_TRUE(server->try_acquire_operation()) << "both locks were given back";
    EXPECT_TRUE(automation->runs.try_lock().owns_lock());

    ASSERT_TRUE(request_server_stop(*server));
    ASSERT_TRUE(test::wait_until([&] { return !server->data->lock()->busy; }));
    // The answer is the backup's own, as a backup of the stopped server gives it.
    const auto alone = create_backup(*server, server_dir, "Manual backup");
    ASSERT_FALSE(alone);
    EXPECT_EQ(taken.error(), alone.error());
    // The file in the way is still there: neither attempt deleted it to make room.
    EXPECT_TRUE(std::filesystem::is_regular_file(backups_parent));
}

TEST_F(AutomationFakeServer, AServerThatIgnoresStopIsEndedAndNotBackedUp) {
    // Written before the start, so the server has this behaviour from the beginning.
    test::write_fake_server_behaviour(server_dir, {.misbehaviours = {test::ServerMisbehaviour::ignore_stop}});
    auto first = options();
    // Far below the 50 seconds a backup waits, so the supervisor ends the process while the run is
    // still waiting. That decides the answer: the server did not shut down cleanly, and not that
    // it did not finish saving.
    first.limits.stop_limit = std::chrono::seconds(2);  // the forced end, sooner than in use
    ASSERT_TRUE(test::run_on_runtime(start_local_server(app, *server, hosting, first)));
    ASSERT_TRUE(test::wait_until([&] { return phase_now() == phase::running; })) << phase_now();

    AutomationRun run;
    run.start_options = [this] { return options(); };
    std::optional<std::string> label("Manual backup");
    const auto taken = test::run_on_runtime(run_consistent_backup(app, std::move(label), std::move(run)));
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error(), "The server did not shut down cleanly. Check Console before taking a backup.");
    EXPECT_TRUE(list_backups(server_dir)->empty());
    // After a forced end the world may be half saved, so the run neither backs it up nor starts
    // the server on it.
    EXPECT_NE(phase_now(), phase::starting) << "not started again";
    // No stop is needed at the end, as the process is already gone; only the permit has to be free
    // again.
    EXPECT_TRUE(server->try_acquire_operation());
}

}  // namespace
}  // namespace ruvo::server
