// The consistent backup and the backup commands on a real server folder, with the server's
// process played by the state: a stop sender that records the request, the flag and phase set
// as a supervisor would.
#include "server/admin/automation_backup.hpp"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include "server/admin/automation_state.hpp"
#include "server/admin/backup_commands.hpp"
#include "hosting/local_hosting_state.hpp"
#include "server/state/operation_guard.hpp"
#include "server/worlds/backup_list.hpp"
#include "support/recording_app_handle.hpp"
#include "support/result_text.hpp"
#include "support/runtime_task.hpp"
#include "support/temp_dir.hpp"
#include "worlds_server_fixture.hpp"

namespace ruvo::server {
namespace {

using test::error_of;
using test::run_on_runtime;

// Time that moves only when someone sleeps, so the 50-second limit passes at once.
class SteppingClock final : public AutomationClock {
public:
    // Steady time is the start plus all the sleeps so far; time the test really takes does not
    // count.
    std::chrono::steady_clock::time_point now() override { return start_ + slept_.load(); }
    std::chrono::system_clock::time_point wall_now() override { return std::chrono::system_clock::now(); }
    // The hook runs before the time moves, so what it changes is there when the waiting coroutine
    // looks again. The post suspends the coroutine once and lets other work on the executor run,
    // as a real timer would, but without the delay.
    boost::asio::awaitable<void> sleep(std::chrono::milliseconds duration) override {
        if (on_sleep) on_sleep();
        slept_ = slept_.load() + duration;
        co_await boost::asio::post(co_await boost::asio::this_coro::executor, boost::asio::use_awaitable);
    }
    std::chrono::milliseconds slept() const { return slept_.load(); }
    std::function<void()> on_sleep;  // where the test plays what happens while it waits

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::atomic<std::chrono::milliseconds> slept_{std::chrono::milliseconds(0)};
};

// Takes the stop request (under the data lock); the process's end is played while the
// backup waits for the files.
struct RecordingStopSender : StopRequestSender {
    std::atomic<int> requests{0};
    // Accepts the request and does nothing more: phase and busy stay as they are until a test
    // calls end_process.
    bool try_send() override {
        ++requests;
        return true;
    }
};

// The commands take only the app handle, so the three states are registered with it, and the tests
// then change and inspect the very objects the commands use. Two locks matter throughout: the
// automation's own lock, which keeps backups and restores apart, and the server's operation
// permit, which keeps a start away.
class AutomationBackup : public test::TempDirTest {
protected:
    test::LocalServerFolder folder{temp};
    std::shared_ptr<test::RecordingAppHandle> recording = std::make_shared<test::RecordingAppHandle>(temp.path());
    // The very type the coroutines take: g++ 12 may destroy a converted argument twice.
    std::shared_ptr<core::AppHandle> app = recording;
    std::shared_ptr<AutomationState> automation = std::make_shared<AutomationState>();
    std::shared_ptr<LocalServerState> server = std::make_shared<LocalServerState>();
    std::shared_ptr<hosting::LocalHostingState> hosting = std::make_shared<hosting::LocalHostingState>();
    std::shared_ptr<SteppingClock> clock = std::make_shared<SteppingClock>();
    std::shared_ptr<RecordingStopSender> stop_sender = std::make_shared<RecordingStopSender>();

    // The world gives a backup something to hold. Sharing starts as "online", so a test can tell
    // whether a run stopped it.
    void SetUp() override {
        folder.world("world");
        recording->states().manage(automation);
        recording->states().manage(server);
        recording->states().manage(hosting);
        hosting->phase = "online";
    }
    // As a supervisor leaves the state while the process runs.
    void play_running_server() {
        // One lock for all three changes, so no reader sees a running phase without the busy flag
        // or the stop sender.
        auto data = server->data->lock();
        data->phase = phase::running;
        data->busy = true;
        data->stop_sender = stop_sender;
    }
    // As the supervisor ends the process's operation.
    void end_process(std::string_view outcome_phase) {
        auto data = server->data->lock();
        data->phase = outcome_phase;
        data->busy = false;
        data->stop_sender.reset();
    }
    // With a label the run takes a backup under that name; without one it is a plain restart and
    // no backup is made. The stepping clock replaces the real waiting.
    Result<void> backup(std::optional<std::string> label) {
        AutomationRun run;
        run.clock = clock;
        return run_on_runtime(run_consistent_backup(app, std::move(label), run));
    }
    std::vector<std::string> labels() {
        std::vector<std::string> found;
        // Kept in a variable because the loop refers into it; looping over the value of a
        // temporary result would leave the reference dangling.
        const auto listed = list_backups(folder.dir());
        for (const auto& item : listed.value()) found.push_back(item.label);
        return found;
    }
    std::vector<std::string> console() {
        auto data = server->data->lock();
        // Copied while the lock is held, so the caller compares the lines without blocking the
        // server state.
        return {data->console_log.begin(), data->console_log.end()};
    }
    std::string sharing_phase() {
        // This state has its own mutex, apart from the server's data lock. A phase that was never
        // set reads as an empty string.
        std::lock_guard lock(hosting->mutex);
        return hosting->phase.value_or("");
    }
};

TEST_F(AutomationBackup, AStoppedServerIsBackedUpAtOnceAndStaysStopped) {
    server->data->lock()->phase = phase::stopped;
    // Set before the backup, so that the check below can tell an untouched notice from one that
    // was replaced.
    automation->set_notice("Scheduled backup finished.");
    EXPECT_EQ(error_of(run_on_runtime(local_server_backup(app))), "(success)");
    EXPECT_EQ(labels(), (std::vector<std::string>{"Manual backup"}));
    // No line about saving or pausing: a stopped server has nothing to wait for.
    EXPECT_TRUE(console().empty());
    EXPECT_EQ(stop_sender->requests, 0);
    EXPECT_EQ(server->data->lock()->phase, phase::stopped);
    EXPECT_EQ(automation->notice(), "Scheduled backup finished.") << "a manual backup leaves the notice";
    EXPECT_EQ(sharing_phase(), "online") << "nothing was stopped";

    const auto listed = run_on_runtime(local_server_backups(app));
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->size(), 1u);
    // The permit won here is a temporary and is given back at the end of the statement, so the
    // check does not block what follows.
    EXPECT_TRUE(server->try_acquire_operation()) << "the server's permit was given back";
    EXPECT_TRUE(automation->runs.try_lock().owns_lock()) << "the automation lock was given back";
}

TEST_F(AutomationBackup, ARestartOfAStoppedServerDoesNothing) {
    server->data->lock()->phase = phase::stopped;
    // No label, so this asks for a restart. It succeeds without a backup and does not start a
    // server that was stopped.
    EXPECT_EQ(error_of(backup(std::nullopt)), "(success)");
    EXPECT_TRUE(labels().empty());
    EXPECT_TRUE(console().empty());
}

TEST_F(AutomationBackup, EachHeldLockOrBusyStateRefusesBackupAndRestoreAndChangesNothing) {
    struct Case {
        std::string name;
        // A shared_ptr<void> can own any kind of lock and still destroys it as its real type, so
        // one table holds guards, permits and nothing at all.
        std::function<std::shared_ptr<void>()> hold;  // what holds the server while both are tried
        std::string backup_answer;
        std::string restore_answer;
    };
    const std::vector<Case> cases = {
        {"another backup or restore runs",
         [&] { return std::make_shared<core::AsyncLock::Guard>(automation->runs.try_lock()); },
         "A backup or restart is already in progress.", "A backup or restart is already in progress."},
        {"a start holds the server-operation lock",
         [&] { return std::make_shared<std::optional<OperationLock::Permit>>(server->try_acquire_operation()); },
         "The server is busy.", "The server is busy."},
        {"the server is starting",
         [&] {
             // The phase is set in a statement of its own, so the data lock is free again before
             // the guard is asked for. The guard is granted even in this phase, and is moved into
             // the shared owner to last through both attempts.
             server->data->lock()->phase = phase::starting;
             return std::make_shared<ServerFileGuard>(std::move(ensure_server_stopped(*server).value()));
         },
         "Wait until the server is running or stopped.", "Stop the server before restoring a backup."},
        {"RUVO is closing",
         [&] {
             // A flag and not a lock, so there is nothing to own and the pointer is null; the
             // start of each round resets it.
             server->closing->store(true);
             return std::shared_ptr<void>();
         },
         "RUVO is closing.", "RUVO is closing."},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // The round before may have left the closing flag or the starting phase behind.
        server->closing->store(false);
        server->data->lock()->phase = phase::stopped;
        {
            // Lives only in this block. It must be gone before the permit is tried below, or the
            // test's own lock would look like one the refusal kept.
            const auto held = each.hold();
            EXPECT_EQ(error_of(backup(std::string(manual_backup_label))), each.backup_answer);
            // No backup has the id "any", yet the answer is about the lock or phase: refusals come
            // before the id is looked up.
            EXPECT_EQ(error_of(run_on_runtime(local_server_restore(app, std::string("any")))), each.restore_answer);
        }
        EXPECT_TRUE(labels().empty());
        EXPECT_EQ(sharing_phase(), "online") << "a refusal leaves sharing alone";
        EXPECT_TRUE(server->try_acquire_operation()) << "no refusal keeps the server's permit";
    }
}

TEST_F(AutomationBackup, ARestoreOfARunningServerIsRefusedAndSharingKept) {
    play_running_server();
    // A restore never stops the server for the user, unlike a backup: no stop request is sent, and
    // sharing is left on.
    EXPECT_EQ(error_of(run_on_runtime(local_server_restore(app, std::string("any")))), "Stop the server before restoring a backup.");
    EXPECT_EQ(sharing_phase(), "online");
    EXPECT_EQ(stop_sender->requests, 0);
}

TEST_F(AutomationBackup, AServerThatKeepsItsFilesIsNeitherBackedUpNorStarted) {
    play_running_server();
    // Both start as true and any successful try turns them false for good, so one moment without a
    // lock during the wait is enough to fail the test.
    std::atomic<bool> start_refused = true;
    std::atomic<bool> second_refused = true;
    // The hook never ends the process, so the wait runs to its limit: 500 sleeps of 100 ms make
    // the 50 seconds, with hardly any real time passing.
    clock->on_sleep = [&] {
        // What a start and a second backup try while this one waits.
        if (server->try_acquire_operation()) start_refused = false;
        if (automation->runs.try_lock().owns_lock()) second_refused = false;
    };
    EXPECT_EQ(error_of(backup(std::string(manual_backup_label))),
              "The server did not finish saving. No backup was taken and it was not restarted.");
    // The stop is asked for once, not again at each poll.
    EXPECT_EQ(stop_sender->requests, 1);
    // Also proves that the hook ran; with no sleep at all the two flags would still be true.
    EXPECT_GE(clock->slept(), std::chrono::seconds(50));
    EXPECT_LT(clock->slept(), std::chrono::seconds(51)) << "polled every 100 ms";
    EXPECT_EQ(console(), (std::vector<std::string>{"Saving and pausing the server for a consistent backup."}));
    EXPECT_EQ(sharing_phase(), "offline") << "sharing stops before the server";
    EXPECT_TRUE(labels().empty());
    EXPECT_TRUE(start_refused && second_refused) << "both locks held for the whole wait";
    EXPECT_TRUE(server->try_acquire_operation());
}

TEST_F(AutomationBackup, AServerThatEndsInAnErrorIsNotBackedUp) {
    play_running_server();
    // The process ends during the first sleep, but in the error phase. Free files are not enough:
    // the run goes on only after a clean stop, even for a restart that takes no backup.
    clock->on_sleep = [this] { end_process(phase::error); };
    EXPECT_EQ(error_of(backup(std::nullopt)),
              "The server did not shut down cleanly. Check Console before taking a backup.");
    EXPECT_EQ(console(), (std::vector<std::string>{"Scheduled restart: saving the server."}));
    EXPECT_TRUE(labels().empty());
}

TEST_F(AutomationBackup, AManualStopDuringTheBackupKeepsTheServerStopped) {
    play_running_server();
    // Both happen within one sleep, so the run finds the server stopped and the generation changed
    // together. The backup is still taken, since its files are free, and only the new start is
    // left out.
    clock->on_sleep = [this] {
        end_process(phase::stopped);
        automation->cancel_generation.fetch_add(1);  // the player pressed stop meanwhile
    };
    EXPECT_EQ(error_of(backup(std::string(scheduled_backup_label))), "(success)");
    EXPECT_EQ(labels(), (std::vector<std::string>{"Scheduled backup"}));
    EXPECT_EQ(server->data->lock()->phase, phase::stopped) << "not started again";
}

TEST_F(AutomationBackup, ARestoreWithAnUnknownIdAnswersTheRestoreError) {
    server->data->lock()->phase = phase::stopped;
    const auto answer = error_of(run_on_runtime(local_server_restore(app, std::string("missing"))));
    // The exact wording is left open; what counts is that the failure comes back to the caller and
    // both locks are released.
    EXPECT_NE(answer, "(success)");
    EXPECT_TRUE(server->try_acquire_operation());
    EXPECT_TRUE(automation->runs.try_lock().owns_lock());
}

}  // namespace
}  // namespace ruvo::server
