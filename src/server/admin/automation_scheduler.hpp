#pragma once
// The automation's one long-lived task: about once a second it reads the plans and, while the
// server runs, does what has fallen due: scheduled backups, restarts announced and counted down
// in the chat, and chat messages. Backups and restarts go to run_consistent_backup; their
// outcome becomes the automation notice.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "server/admin/automation_clock.hpp"
#include "server/admin/automation_states.hpp"
#include "server/admin/plans.hpp"

namespace ruvo::server {

inline constexpr std::string_view plan_runs_file_name = "ruvo-plan-runs.json";
inline constexpr std::string_view restart_finished_text = "Scheduled restart finished.";
inline constexpr std::string_view backup_finished_text = "Scheduled backup finished.";

// "tellraw @a " and {"text": text} written compactly, UTF-8 kept.
std::string chat_announcement_command(std::string_view text);

// True for the whole local minute that `time` ("HH:MM") names.
bool is_daily_time_now(std::string_view time, std::chrono::system_clock::time_point local_now);

// What the scheduler does to the world; a test records the console and plays the backup.
struct SchedulerSeams {
    std::shared_ptr<AutomationClock> clock;
    std::function<boost::asio::awaitable<Result<void>>(std::string line)> send_console;
    std::function<boost::asio::awaitable<Result<void>>(std::optional<std::string> label)> consistent_backup;
    std::function<boost::asio::awaitable<Result<void>>()> open_overview;
};

// The real console, backup and overview window, on `clock`.
SchedulerSeams production_scheduler_seams(std::shared_ptr<core::AppHandle> app, std::shared_ptr<AutomationClock> clock);

class AutomationScheduler {
public:
    // Reads the run record once.
    AutomationScheduler(std::shared_ptr<core::AppHandle> app, AutomationStates states, SchedulerSeams seams);

    // One pass; false once RUVO is closing (the state is then dropped).
    boost::asio::awaitable<bool> tick();

    bool restart_pending() const { return pending_.has_value(); }

private:
    using Instant = std::chrono::steady_clock::time_point;
    struct PendingRestart {
        Schedule schedule;
        Instant deadline;
        std::uint64_t generation = 0;
        std::set<std::int64_t> handled;
    };
    enum class Kind { backup, restart, message };

    void take_plans(Plans plans, Instant now);
    boost::asio::awaitable<void> react_to_start(Instant now);
    // True when the tick ends here (the restart was run).
    boost::asio::awaitable<bool> count_down(Instant now);
    // True when the schedule asks for a backup.
    boost::asio::awaitable<bool> visit(const Schedule& schedule, Kind kind,
                                       std::chrono::system_clock::time_point local_now, const std::string& today);
    void write_run_record();

    std::shared_ptr<core::AppHandle> app_;
    AutomationStates states_;
    SchedulerSeams seams_;
    Plans plans_;
    std::map<std::string, Instant> next_runs_;
    std::map<std::string, std::string> run_record_;
    bool was_running_ = false;
    std::optional<PendingRestart> pending_;
};

// The task body: a tick, a one-second sleep, until RUVO closes.
boost::asio::awaitable<void> run_automation_scheduler(std::shared_ptr<core::AppHandle> app, SchedulerSeams seams);

}  // namespace ruvo::server
