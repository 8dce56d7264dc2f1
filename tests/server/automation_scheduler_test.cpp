// The scheduler's ticks on a clock the test moves, with the console recorded and the
// consistent backup played: what goes to the players, what is run, and what calls a restart off.
#include "server/admin/automation_scheduler.hpp"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server/admin/automation_sharing.hpp"
#include "support/recording_app_handle.hpp"
#include "support/runtime_task.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::server {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// Moved by the test only; the scheduler's own sleep is not used by a test that calls tick().
class HandClock final : public AutomationClock {
public:
    explicit HandClock(system_clock::time_point wall) : wall_(wall) {}
    steady_clock::time_point now() override { return steady_; }
    system_clock::time_point wall_now() override { return wall_; }
    // Returns without waiting: the duration is added to both clocks at once. A loop that sleeps
    // between its checks ends in no real time, and now() shows how long it would have taken.
    boost::asio::awaitable<void> sleep(milliseconds duration) override {
        advance(duration);
        co_return;
    }
    void advance(milliseconds step) {
        steady_ += step;
        wall_ += step;
    }

private:
    steady_clock::time_point steady_{};
    system_clock::time_point wall_;
};

// The seams append under the mutex; the tests read the lists without it, after run_on_runtime has
// returned. The lists outlive a scheduler, so a second make() adds to the same ones.
struct Recorded {
    std::mutex mutex;
    std::vector<std::string> console;
    std::vector<std::optional<std::string>> backups;  // the labels asked for; none is a restart
};

Schedule schedule(std::string id, std::string mode, std::uint32_t minutes, std::string time, bool announce,
                  bool countdown, std::string message = "") {
    return {.id = std::move(id), .enabled = true, .mode = std::move(mode), .minutes = minutes, .time = std::move(time),
            .message = std::move(message), .announce = announce, .countdown = countdown};
}

std::string tellraw(std::string_view text) { return fmt::format(R"(tellraw @a {{"text":"{}"}})", text); }

class Scheduler : public test::TempDirTest {
protected:
    std::shared_ptr<test::RecordingAppHandle> recording = std::make_shared<test::RecordingAppHandle>(temp.path());
    std::shared_ptr<core::AppHandle> app = recording;
    // SetUp hands these same three objects to the app, so code that finds its state through the
    // app and a scheduler given this struct work on one set of data.
    AutomationStates states{std::make_shared<AutomationState>(), std::make_shared<LocalServerState>(),
                            std::make_shared<hosting::LocalHostingState>()};
    // Null until make() is called and replaced by each call. run_for moves the clock stored here,
    // so it fits only the scheduler made last.
    std::shared_ptr<HandClock> clock;
    std::shared_ptr<Recorded> recorded = std::make_shared<Recorded>();
    std::filesystem::path dir = temp / "servers/local";

    void SetUp() override {
        // Copied before setenv, which may overwrite the text getenv points to. In UTC a daily time
        // such as "04:00" and an instant built by at() name the same moment, whatever zone the
        // machine is in.
        if (const char* old = std::getenv("TZ")) previous_tz_ = old;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        std::filesystem::create_directories(dir);
        recording->states().manage(states.automation);
        recording->states().manage(states.server);
        recording->states().manage(states.hosting);
        set_running(true);
    }
    void TearDown() override {
        // A variable that was absent is removed again rather than set to an empty text, which the
        // C library would take as UTC.
        if (previous_tz_) ::setenv("TZ", previous_tz_->c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }
    void set_running(bool running) { states.server->data->lock()->phase = running ? phase::running : phase::stopped; }
    void plan(const Plans& plans) { ASSERT_TRUE(write_plans_json(dir / "ruvo-plans.json", plans)); }
    // Backups and restarts go through one seam and differ by the label alone, so a restart shows
    // up in recorded->backups as nullopt.
    std::unique_ptr<AutomationScheduler> make(system_clock::time_point wall) {
        clock = std::make_shared<HandClock>(wall);
        SchedulerSeams seams;
        seams.clock = clock;
        // Records at the call, not when the result is awaited. The lock ends with the lambda,
        // before the returned coroutine is awaited, so it is not held across a suspension.
        seams.send_console = [recorded = recorded](std::string line) {
            std::lock_guard lock(recorded->mutex);
            recorded->console.push_back(std::move(line));
            return ready();
        };
        seams.consistent_backup = [recorded = recorded](std::optional<std::string> label) {
            std::lock_guard lock(recorded->mutex);
            recorded->backups.push_back(std::move(label));
            return ready();
        };
        // Counts before it decides the outcome, so refused openings are counted too. It captures
        // the fixture itself, which therefore has to outlive the scheduler.
        seams.open_overview = [this] {
            ++overviews_opened;
            return overview_failure ? refused(*overview_failure) : ready();
        };
        return std::make_unique<AutomationScheduler>(app, states, std::move(seams));
    }
    static boost::asio::awaitable<Result<void>> ready() { co_return Result<void>{}; }
    static boost::asio::awaitable<Result<void>> refused(std::string text) { co_return fail(std::move(text)); }
    std::optional<std::string> overview_failure;
    int overviews_opened = 0;
    // One tick a second for `seconds` seconds, the first at once.
    void run_for(AutomationScheduler& scheduler, int seconds) {
        for (int i = 0; i < seconds; ++i) {
            ASSERT_TRUE(test::run_on_runtime(scheduler.tick()));
            // Moved after the tick: 61 rounds tick at seconds 0 to 60 and leave the clock at 61,
            // where a following run_for carries on without a repeated second.
            clock->advance(1s);
        }
    }
    static system_clock::time_point at(year_month_day date, seconds time_of_day) { return sys_days(date) + time_of_day; }

private:
    std::optional<std::string> previous_tz_;
};

constexpr auto day = 2026y / June / 10;

TEST_F(Scheduler, ADailyRestartIsAnnouncedCountedDownAndRunOnce) {
    Plans plans;
    plans.restarts = {schedule("nightly", "daily", 1, "04:00", true, true)};
    plan(plans);
    // The 310 ticks reach from 03:54:58 to 04:00:07. They begin two seconds before the five-minute
    // point, so that announcement falls inside the run, and go on past the restart, so a second
    // one would show.
    auto scheduler = make(at(day, 3h + 54min + 58s));
    run_for(*scheduler, 310);
    EXPECT_EQ(recorded->console,
              (std::vector<std::string>{tellraw("Server restarting in 5 minute(s)."), tellraw("Server restarting in 1 minute(s)."),
                                        tellraw("Server restarting in 30 second(s)."), tellraw("Server restarting in 10 second(s)."),
                                        tellraw("Server restarting in 5 second(s)."), tellraw("Server restarting in 4 second(s)."),
                                        tellraw("Server restarting in 3 second(s)."), tellraw("Server restarting in 2 second(s)."),
                                        tellraw("Server restarting in 1 second(s).")}));
    EXPECT_EQ(recorded->backups, (std::vector<std::optional<std::string>>{std::nullopt})) << "one restart";
    EXPECT_EQ(states.automation->notice(), "Scheduled restart finished.");
    EXPECT_EQ(test::TempDir::read(dir / "ruvo-plan-runs.json"), "{\n  \"nightly\": \"2026-06-10\"\n}");

    // A new start of the application a second after the restart's moment reads the record.
    auto again = make(at(day, 4h + 1s));
    run_for(*again, 1);
    EXPECT_FALSE(again->restart_pending());
}

TEST_F(Scheduler, AMidnightRestartIsBookedToTheNextDate) {
    Plans plans;
    plans.restarts = {schedule("midnight", "daily", 1, "00:00", true, false)};
    plan(plans);
    auto scheduler = make(at(2026y / December / 31, 23h + 58min));
    run_for(*scheduler, 1);
    EXPECT_TRUE(scheduler->restart_pending());
    EXPECT_EQ(recorded->console, (std::vector<std::string>{})) << "the countdown begins at the next tick";
    run_for(*scheduler, 1);
    EXPECT_EQ(recorded->console, (std::vector<std::string>{tellraw("Server restarting in 5 minute(s).")}))
        << "120 s left is above the 5-minute point's floor";
    // The record is written while the restart is still pending and carries the date of the
    // restart, not the 2026-12-31 on which it was booked.
    EXPECT_EQ(test::TempDir::read(dir / "ruvo-plan-runs.json"), "{\n  \"midnight\": \"2027-01-01\"\n}");
}

TEST_F(Scheduler, APendingRestartIsDroppedSilently) {
    struct Case {
        std::string name;
        std::function<void()> cancel;
    };
    const std::vector<Case> cases = {
        {"a manual stop", [&] { states.automation->cancel_generation.fetch_add(1); }},
        {"the server ended", [&] { set_running(false); }},
        {"a change of the lists",
         [&] {
             Plans changed;
             // Same id, mode and time as the pending schedule; the countdown flag alone differs,
             // so a comparison by id would miss this change.
             changed.restarts = {schedule("nightly", "daily", 1, "04:00", true, false)};
             plan(changed);
         }},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // Undoes what the case before left behind. cancel_generation keeps its raised value, and
        // the new scheduler below still books a restart with it.
        set_running(true);
        recorded->console.clear();
        recorded->backups.clear();
        std::filesystem::remove(dir / "ruvo-plan-runs.json");  // the case before booked today
        Plans plans;
        plans.restarts = {schedule("nightly", "daily", 1, "04:00", true, true)};
        plan(plans);
        // Twenty seconds before the restart: two ticks are enough to book it, and the thirty that
        // follow the cancel run to 04:00:11, past the moment it would have taken place.
        auto scheduler = make(at(day, 3h + 59min + 40s));
        run_for(*scheduler, 2);
        ASSERT_TRUE(scheduler->restart_pending());
        const auto lines = recorded->console.size();
        each.cancel();
        run_for(*scheduler, 30);
        EXPECT_FALSE(scheduler->restart_pending());
        EXPECT_EQ(recorded->console.size(), lines) << "no further chat line";
        EXPECT_TRUE(recorded->backups.empty());
        EXPECT_EQ(states.automation->notice(), std::nullopt);
    }
}

TEST_F(Scheduler, SchedulesDueTogetherGiveOneBackupAndOneRestart) {
    Plans plans;
    // The backups and the message fall due after one minute, the restarts after two. The 61st
    // tick, at second 60, is the first to find the one-minute schedules due.
    plans.backups = {schedule("b1", "interval", 1, "00:00", false, false), schedule("b2", "interval", 1, "00:00", false, false),
                     schedule("b3", "interval", 1, "00:00", false, false)};
    plans.restarts = {schedule("r1", "interval", 2, "00:00", false, false),
                      schedule("r2", "interval", 2, "00:00", false, false)};
    plans.messages = {schedule("m", "interval", 1, "00:00", false, false, "Grüße, \"alle\"")};
    plan(plans);
    auto scheduler = make(at(day, 12h));
    run_for(*scheduler, 61);
    EXPECT_EQ(recorded->console, (std::vector<std::string>{R"(tellraw @a {"text":"Grüße, \"alle\""})"}));
    EXPECT_EQ(recorded->backups, (std::vector<std::optional<std::string>>{"Scheduled backup"}));
    EXPECT_EQ(states.automation->notice(), "Scheduled backup finished.");
    run_for(*scheduler, 61);
    // Counts the unlabelled runs alone, because the one-minute backups fall due again in this
    // stretch and may add an entry of their own.
    EXPECT_EQ(std::count(recorded->backups.begin(), recorded->backups.end(), std::nullopt), 1) << "two restarts, one run";
    EXPECT_FALSE(std::filesystem::exists(dir / "ruvo-plan-runs.json")) << "interval runs stay in memory";
}

TEST_F(Scheduler, TheServerBecomingRunningStartsSharingWhenAsked) {
    Plans plans;
    plans.auto_share = true;
    plan(plans);
    // The first tick sees a stopped server, so the later run brings the change to running that is
    // under test; its extra tick shows that the attempt is not repeated.
    set_running(false);
    auto scheduler = make(at(day, 12h));
    run_for(*scheduler, 1);
    set_running(true);
    run_for(*scheduler, 2);
    const auto data = states.server->data->lock();
    EXPECT_EQ(std::vector<std::string>(data->console_log.begin(), data->console_log.end()),
              (std::vector<std::string>{"Automatic sharing: local_hosting_start is not available in this version of RUVO."}))
        << "once, at the tick that saw the start";
}

TEST_F(Scheduler, TheOverviewOpensAtEachStartAndAFailureIsLogged) {
    Plans plans;
    plans.overview_auto_open = true;
    plan(plans);
    overview_failure = "The window could not be opened.";
    auto scheduler = make(at(day, 12h));
    // The server already runs at the first tick, which counts as a start; the second tick opens
    // nothing. The stop below gets a tick of its own, because the scheduler notices a new start by
    // having seen the server stopped.
    run_for(*scheduler, 2);
    set_running(false);
    run_for(*scheduler, 1);
    set_running(true);
    run_for(*scheduler, 1);
    EXPECT_EQ(overviews_opened, 2) << "once per start the scheduler saw";
    const auto data = states.server->data->lock();
    EXPECT_EQ(data->console_log.back(), "Server overview: The window could not be opened.");
}

TEST_F(Scheduler, ResumedSharingEndsWhenTheStartFailedAndGivesUpAfter180Checks) {
    auto hand = std::make_shared<HandClock>(at(day, 12h));
    const std::shared_ptr<AutomationClock> as_clock = hand;  // the very type the coroutine takes
    set_running(false);  // and no process: the start failed
    test::run_on_runtime(resume_sharing_after_restart(app, as_clock));
    // Only sleep moves this clock here, so a time still at zero means the coroutine returned
    // without a single wait.
    EXPECT_EQ(hand->now(), steady_clock::time_point{}) << "ended at the first check";

    {
        auto data = states.server->data->lock();
        // Starting and busy together make the start look unfinished, so the loop has neither a
        // success nor a failure to end on.
        data->phase = phase::starting;
        data->busy = true;  // a process that never becomes ready
    }
    test::run_on_runtime(resume_sharing_after_restart(app, as_clock));
    // The waits fall between the checks, so 180 checks have 179 of them. The first call left the
    // clock at zero, which makes the difference the second call's alone.
    EXPECT_EQ(hand->now() - steady_clock::time_point{}, 179s) << "180 checks, a second apart";
}

TEST_F(Scheduler, EndsAtTheFirstTickAfterTheExitBegan) {
    auto scheduler = make(at(day, 12h));
    // Set before the first tick, so that tick already gives false. run_for asserts true and cannot
    // be used here.
    states.server->closing->store(true);
    EXPECT_FALSE(test::run_on_runtime(scheduler->tick()));
}

}  // namespace
}  // namespace ruvo::server
