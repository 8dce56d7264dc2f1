// A scheduler tick with 32 schedules, none due, beside the plain read and check of the same
// plans file: the tick's walk over its schedules should cost little over the read it starts with
// (the goal: a tick within 1.5x of read_plans_file + validate_plans). The ticks run on the
// runtime's workers, so their Time is the worker's CPU time; compare it with the read's CPU.
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include "server/admin/automation_scheduler.hpp"
#include "support/recording_app_handle.hpp"
#include "support/runtime_task.hpp"

namespace bench {

namespace fs = std::filesystem;
using namespace ruvo;

class StillClock final : public server::AutomationClock {
public:
    std::chrono::steady_clock::time_point now() override { return {}; }
    std::chrono::system_clock::time_point wall_now() override { return std::chrono::system_clock::now(); }
    boost::asio::awaitable<void> sleep(std::chrono::milliseconds) override { co_return; }
};

boost::asio::awaitable<Result<void>> nothing_to_do() { co_return Result<void>{}; }

constexpr int ticks_per_round = 100;

double thread_cpu_seconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The worker's CPU time for a round of ticks: none is due, so nothing leaves the thread, and a
// busy machine's hand-over to the runtime is not counted against the tick.
boost::asio::awaitable<double> ticks(server::AutomationScheduler& scheduler) {
    const double started = thread_cpu_seconds();
    bool going = true;
    for (int i = 0; i < ticks_per_round; ++i) going = going && co_await scheduler.tick();
    if (!going) co_return -1;
    co_return thread_cpu_seconds() - started;
}

struct AutomationHome {
    fs::path home = fs::temp_directory_path() / fmt::format("ruvo-automation-bench-{}", ::getpid());
    fs::path dir = home / "servers" / "local";
    std::shared_ptr<test::RecordingAppHandle> recording = std::make_shared<test::RecordingAppHandle>(home);
    server::AutomationStates states{std::make_shared<server::AutomationState>(), std::make_shared<server::LocalServerState>(),
                                    std::make_shared<hosting::LocalHostingState>()};

    AutomationHome() {
        fs::create_directories(dir);
        server::Plans plans;
        for (int i = 0; i < 32; ++i) {
            auto& list = i % 3 == 0 ? plans.backups : i % 3 == 1 ? plans.restarts : plans.messages;
            list.push_back({.id = fmt::format("schedule-{}", i), .enabled = true, .mode = i % 2 ? "daily" : "interval",
                            .minutes = 600, .time = "12:00", .message = "A message for the players",
                            .announce = true, .countdown = true});
        }
        (void)server::write_plans_json(dir / "ruvo-plans.json", plans);
        recording->states().manage(states.automation);
        recording->states().manage(states.server);
        recording->states().manage(states.hosting);
        states.server->data->lock()->phase = server::phase::running;
    }
    ~AutomationHome() { fs::remove_all(home); }
};

void BM_ReadAndValidatePlans(benchmark::State& state) {
    AutomationHome home;
    for (auto _ : state) {
        for (int i = 0; i < ticks_per_round; ++i) {
            auto plans = server::read_plans_file(home.dir / "ruvo-plans.json");
            benchmark::DoNotOptimize(server::validate_plans(*plans));
        }
    }
}
BENCHMARK(BM_ReadAndValidatePlans);

void BM_TickWithNothingDue(benchmark::State& state) {
    AutomationHome home;
    server::SchedulerSeams seams;
    seams.clock = std::make_shared<StillClock>();
    seams.send_console = [](std::string) { return nothing_to_do(); };
    seams.consistent_backup = [](std::optional<std::string>) { return nothing_to_do(); };
    seams.open_overview = [] { return nothing_to_do(); };
    server::AutomationScheduler scheduler(home.recording, home.states, std::move(seams));
    for (auto _ : state) {
        const double spent = test::run_on_runtime(ticks(scheduler));
        if (spent < 0) state.SkipWithError("the scheduler stopped");
        state.SetIterationTime(spent);
    }
}
// Timed by the worker's CPU clock: set its Time beside the CPU column of the plain read.
BENCHMARK(BM_TickWithNothingDue)->UseManualTime();

}  // namespace bench

BENCHMARK_MAIN();
