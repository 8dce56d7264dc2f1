// The scheduler itself, on a fast clock, driving a FakeServer under the real start, supervisor
// and console: a one-minute interval restart announced and counted down in the chat, and a
// one-minute interval backup, each ending with the server running again and the notice set.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include "hosting/local_hosting_state.hpp"
#include "leaves_no_server.hpp"
#include "process_server_pid.hpp"
#include "server/admin/automation_backup.hpp"
#include "server/admin/automation_scheduler.hpp"
#include "server/admin/automation_state.hpp"
#include "server/admin/plans.hpp"
#include "server/admin/server_start.hpp"
#include "server/state/server_control.hpp"
#include "server/worlds/backup_list.hpp"
#include "server/worlds/backup_paths.hpp"
#include "support/fake_server.hpp"
#include "support/peers/game_peers.hpp"
#include "support/recording_app_handle.hpp"
#include "support/runtime_task.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"

namespace ruvo::server {
namespace {

using namespace std::chrono_literals;

// Time moves only by the waits, each counted in full, so every tick is exactly one second later
// and no countdown second can be skipped however late the machine runs. The scheduler's
// one-second waits take a fiftieth of that for real until `real_speed` is set; every other wait
// (the backup's polls and limits, with a real Java process on the other side) takes its time.
class FastClock final : public AutomationClock {
public:
    std::atomic<bool> real_speed{false};

    std::chrono::steady_clock::time_point now() override { return steady_origin_ + passed(); }
    std::chrono::system_clock::time_point wall_now() override {
        return wall_origin_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(passed());
    }
    boost::asio::awaitable<void> sleep(std::chrono::milliseconds duration) override {
        const auto real = !real_speed.load() && duration >= 1s ? duration / 50 : duration;
        boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, real);
        co_await timer.async_wait(boost::asio::use_awaitable);
        passed_ms_ += duration.count();
    }

private:
    std::chrono::milliseconds passed() const { return std::chrono::milliseconds(passed_ms_.load()); }
    const std::chrono::steady_clock::time_point steady_origin_ = std::chrono::steady_clock::now();
    const std::chrono::system_clock::time_point wall_origin_ = std::chrono::system_clock::now();
    std::atomic<std::int64_t> passed_ms_{0};
};

// The scheduled operation itself, and everything after it, at the speed of the real process.
boost::asio::awaitable<Result<void>> at_real_speed(std::shared_ptr<core::AppHandle> app, std::shared_ptr<FastClock> clock,
                                                   std::optional<std::string> label, AutomationRun run) {
    clock->real_speed = true;
    auto outcome = co_await run_consistent_backup(std::move(app), std::move(label), std::move(run));
    co_return outcome;
}

Schedule every_minute(std::string id) {
    return {.id = std::move(id), .enabled = true, .mode = "interval", .minutes = 1, .time = "04:00"};
}

class ScheduledFakeServer : public LeavesNoServerBehind<> {
protected:
    void SetUp() override {
        if (!test::have_fake_server_jdk()) GTEST_SKIP() << "no Java 17 JDK";
        recording->states().manage(automation);
        recording->states().manage(server);
        recording->states().manage(hosting);
        // Every console line the fake reads comes back on its standard error, into the log.
        test::lay_out_fake_server(server_dir, {.port = port, .behaviour = {.misbehaviours = {test::ServerMisbehaviour::stderr_lines}}});
    }
    void TearDown() override {
        if (scheduler.valid()) {
            server->closing->store(true);
            scheduler.get();
        }
        LeavesNoServerBehind::TearDown();
    }

    StartOptions quick() const {
        StartOptions options;
        options.limits.tick = 50ms;
        return options;
    }
    std::string phase_now() { return std::string(server->data->lock()->phase); }
    std::vector<std::string> logs() {
        const auto data = server->data->lock();
        return {data->console_log.begin(), data->console_log.end()};
    }

    // Starts the server, then the scheduler over the stored plans; gives the server's process,
    // -1 when it did not start.
    pid_t run_with(const Plans& plans) {
        EXPECT_TRUE(write_plans_json(server_dir / plans_file_name, plans));
        const auto started = test::run_on_runtime(start_local_server(app, *server, hosting, quick()));
        if (!started) ADD_FAILURE() << started.error();
        if (!started || !test::wait_until([&] { return phase_now() == phase::running; })) return -1;
        const pid_t first = test_support::process_running_in(server_dir);

        auto seams = production_scheduler_seams(app, clock);
        seams.consistent_backup = [this](std::optional<std::string> label) {
            AutomationRun run;
            run.clock = clock;
            // Called once the first process has ended and before the next one clears the log.
            run.start_options = [this] {
                std::lock_guard lock(seen_mutex);
                log_before_start = logs();
                return quick();
            };
            return at_real_speed(app, clock, std::move(label), std::move(run));
        };
        scheduler = test::start_on_runtime(run_automation_scheduler(app, std::move(seams)));
        return first;
    }
    std::vector<std::string> first_process_log() {
        std::lock_guard lock(seen_mutex);
        return log_before_start;
    }
    // The console lines the first process read, as it echoed them.
    std::vector<std::string> lines_read() {
        std::vector<std::string> read;
        const std::string mark = "[stderr] console read: ";
        for (const auto& line : first_process_log())
            if (line.starts_with(mark)) read.push_back(line.substr(mark.size()));
        return read;
    }
    bool holds(const std::vector<std::string>& lines, const std::string& wanted) {
        return std::find(lines.begin(), lines.end(), wanted) != lines.end();
    }

    std::uint16_t port = test::free_loopback_port();
    test::ScopedEnv port_variable{"RUVO_LOCAL_HOSTING_PORT", std::to_string(port).c_str()};
    std::shared_ptr<test::RecordingAppHandle> recording = std::make_shared<test::RecordingAppHandle>(temp.path());
    std::shared_ptr<core::AppHandle> app = recording;
    std::filesystem::path server_dir = temp / "servers" / "local";
    std::shared_ptr<AutomationState> automation = std::make_shared<AutomationState>();
    std::shared_ptr<LocalServerState> server = std::make_shared<LocalServerState>();
    std::shared_ptr<hosting::LocalHostingState> hosting = std::make_shared<hosting::LocalHostingState>();
    std::shared_ptr<FastClock> clock = std::make_shared<FastClock>();
    std::future<void> scheduler;
    std::mutex seen_mutex;
    std::vector<std::string> log_before_start;
};

TEST_F(ScheduledFakeServer, AnIntervalRestartIsAnnouncedCountedDownAndRunsANewProcess) {
    Plans plans;
    auto restart = every_minute("restart-1");
    restart.announce = restart.countdown = true;
    plans.restarts = {restart};
    const pid_t first = run_with(plans);
    ASSERT_NE(first, -1) << phase_now();

    ASSERT_TRUE(test::wait_until([&] { return automation->notice().has_value(); }, 120s)) << "no scheduled restart ran";
    EXPECT_EQ(automation->notice(), "Scheduled restart finished.");
    const auto tell = [](const char* text) { return std::string(R"(tellraw @a {"text":"Server restarting in )") + text + R"(."})"; };
    EXPECT_EQ(lines_read(), (std::vector<std::string>{tell("1 minute(s)"), tell("30 second(s)"), tell("10 second(s)"),
                                                      tell("5 second(s)"), tell("4 second(s)"), tell("3 second(s)"),
                                                      tell("2 second(s)"), tell("1 second(s)"), "stop"}));
    EXPECT_TRUE(holds(first_process_log(), "Scheduled restart: saving the server."));

    ASSERT_TRUE(test::wait_until([&] { return phase_now() == phase::running; })) << phase_now();
    const pid_t second = test_support::process_running_in(server_dir);
    EXPECT_NE(second, -1);
    EXPECT_NE(second, first) << "a new process, not the old one left running";
    const auto backups = list_backups(server_dir);
    ASSERT_TRUE(backups) << backups.error();
    EXPECT_TRUE(backups->empty()) << "a restart takes no backup";
}

TEST_F(ScheduledFakeServer, AnIntervalBackupPausesTheServerArchivesItAndStartsItAgain) {
    std::filesystem::create_directories(server_dir / "world" / "region");
    std::ofstream(server_dir / "world" / "region" / "r.0.0.mca") << "terrain";
    Plans plans;
    plans.backups = {every_minute("backup-1")};
    const pid_t first = run_with(plans);
    ASSERT_NE(first, -1) << phase_now();

    ASSERT_TRUE(test::wait_until([&] { return automation->notice().has_value(); }, 120s)) << "no scheduled backup ran";
    EXPECT_EQ(automation->notice(), "Scheduled backup finished.");
    EXPECT_EQ(lines_read(), std::vector<std::string>{"stop"}) << "a backup sends nothing to the chat";
    EXPECT_TRUE(holds(first_process_log(), "Saving and pausing the server for a consistent backup."));

    const auto listed = list_backups(server_dir);
    ASSERT_TRUE(listed && listed->size() == 1u);
    EXPECT_EQ(listed->front().label, "Scheduled backup");
    const auto archive = backups_dir(server_dir).value() / (listed->front().id + ".zip");
    EXPECT_EQ(std::system(("unzip -tq '" + archive.string() + "' >/dev/null").c_str()), 0) << archive;
    const auto entries = std::system(("unzip -l '" + archive.string() + "' | grep -q 'world/region/r.0.0.mca'").c_str());
    EXPECT_EQ(entries, 0) << "the world is in the archive";

    ASSERT_TRUE(test::wait_until([&] { return phase_now() == phase::running; })) << phase_now();
    const pid_t second = test_support::process_running_in(server_dir);
    EXPECT_NE(second, -1);
    EXPECT_NE(second, first);
}

}  // namespace
}  // namespace ruvo::server
