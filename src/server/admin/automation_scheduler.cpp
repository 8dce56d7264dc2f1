/*
 * Drives the server's plans from a loop that ticks about once a second. Each tick rereads the
 * plans, notices a server that has just started, advances a pending restart and then visits every
 * enabled schedule. next_runs_ holds the steady-clock time of each schedule's next interval run,
 * run_record_ the date a schedule last ran, and pending_ the one restart being counted down.
 * Backups and restarts are awaited inside the tick, so no schedule is looked at while one is under
 * way.
 */
#include "server/admin/automation_scheduler.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/local_time.hpp"
#include "server/admin/automation_backup.hpp"
#include "server/admin/automation_sharing.hpp"
#include "server/files/server_json.hpp"
#include "server/process/console_command.hpp"
#include "server/process/console_log.hpp"
#include "server/state/local_server_dir.hpp"
#include "server/state/overview_open.hpp"
#include "server/state/server_control.hpp"

namespace ruvo::server {
namespace {

// One moment of the countdown. A point is handled once the remaining time has fallen to `seconds`,
// and it is spoken only if its switch, announce or countdown, is on in the schedule.
struct CountdownPoint {
    std::int64_t seconds;
    std::int64_t floor;  // announced only while more than this remains
    bool needs_announce;
};

// The floors keep a late start from reading out every point it missed. With 8 seconds left at the
// first look, 300, 60 and 30 are passed over in silence, and 10 is spoken because 8 is above its
// floor of 5.
constexpr std::array<CountdownPoint, 9> countdown_points{{{300, 60, true},
                                                          {60, 30, true},
                                                          {30, 10, false},
                                                          {10, 5, false},
                                                          {5, 4, false},
                                                          {4, 3, false},
                                                          {3, 2, false},
                                                          {2, 1, false},
                                                          {1, 0, false}}};

std::string countdown_text(std::int64_t point) {
    // Gives 5 minutes for 300, 1 minute for 60 and plain seconds below that.
    if (point >= 60) return fmt::format("Server restarting in {} minute(s).", point / 60);
    return fmt::format("Server restarting in {} second(s).", point);
}

std::string date_text(std::chrono::year_month_day date) {
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                       static_cast<unsigned>(date.day()));
}

std::chrono::seconds interval_of(const Schedule& schedule) { return std::chrono::minutes(schedule.minutes); }

// Fractions are cut off: 2.9 seconds count as 2, and a moment already past as 0.
std::int64_t whole_seconds_until(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
    return std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(to - from).count());
}

// How many seconds before its moment an interval restart is picked up, so that its messages have
// time to go out. The interval caps it: with announce on, a 2-minute schedule gets 120 seconds and
// not 300.
std::int64_t interval_restart_lead(const Schedule& schedule) {
    const std::int64_t interval = std::int64_t{schedule.minutes} * 60;
    if (schedule.announce) return std::min<std::int64_t>(interval, 300);
    if (schedule.countdown) return std::min<std::int64_t>(interval, 10);
    return 0;
}

template <class Visit>
void for_each_schedule(const Plans& plans, Visit visit) {
    for (const auto* list : {&plans.backups, &plans.restarts, &plans.messages})
        for (const auto& schedule : *list) visit(schedule);
}

}  // namespace

// Building the line as JSON escapes quotes, backslashes and line breaks, so the text cannot end
// the command early. Invalid UTF-8 is replaced, where the default handler would throw.
std::string chat_announcement_command(std::string_view text) {
    const nlohmann::json line = {{"text", text}};
    return "tellraw @a " + line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// True for the whole minute, so the caller needs the run record to act only once in it. The time
// must have two-digit parts: "04:05" can match, "4:05" cannot.
bool is_daily_time_now(std::string_view time, std::chrono::system_clock::time_point local_now) {
    const auto wall = core::local_wall_time_of(local_now);
    return time == fmt::format("{:02}:{:02}", wall.hour, wall.minute);
}

SchedulerSeams production_scheduler_seams(std::shared_ptr<core::AppHandle> app, std::shared_ptr<AutomationClock> clock) {
    SchedulerSeams seams;
    seams.clock = clock;
    seams.send_console = [app](std::string line) {
        // Without the state, a fresh one has no process and answers so.
        auto states = automation_states(*app);
        LocalServerState server = states ? *states->server : LocalServerState{};
        return send_server_console_command(server, std::move(line));
    };
    seams.consistent_backup = [app, clock](std::optional<std::string> label) {
        AutomationRun run;
        run.clock = clock;
        return run_consistent_backup(app, std::move(label), std::move(run));
    };
    seams.open_overview = [app] { return open_server_overview(app, false); };
    return seams;
}

AutomationScheduler::AutomationScheduler(std::shared_ptr<core::AppHandle> app, AutomationStates states,
                                         SchedulerSeams seams)
    : app_(std::move(app)), states_(std::move(states)), seams_(std::move(seams)) {
    // Any failure, a missing file included, is an empty record.
    if (auto dir = local_server_dir(*app_)) {
        if (auto record = read_server_json_bounded(*dir / plan_runs_file_name)) run_record_ = std::move(*record);
    }
}

// Called every tick with freshly read plans. While the schedule lists are the same only the
// switches are taken over, since resetting the timers each second would keep an interval from ever
// running out. A change in the lists starts every interval anew, forgets the records of removed
// schedules and drops a pending restart.
void AutomationScheduler::take_plans(Plans plans, Instant now) {
    if (!schedule_lists_differ(plans, plans_)) {
        plans_.auto_share = plans.auto_share;
        plans_.let_friends_join = plans.let_friends_join;
        plans_.overview_auto_open = plans.overview_auto_open;
        return;
    }
    plans_ = std::move(plans);
    std::set<std::string> ids;
    next_runs_.clear();
    for_each_schedule(plans_, [&](const Schedule& schedule) {
        ids.insert(schedule.id);
        next_runs_[schedule.id] = now + interval_of(schedule);
    });
    std::erase_if(run_record_, [&](const auto& entry) { return !ids.contains(entry.first); });
    pending_.reset();
}

boost::asio::awaitable<void> AutomationScheduler::react_to_start(Instant now) {
    // Intervals count from the server's start, not from the time it was down. Daily schedules go
    // by the wall clock and need no reset.
    for_each_schedule(plans_, [&](const Schedule& schedule) {
        if (schedule.mode == "interval") next_runs_[schedule.id] = now + interval_of(schedule);
    });
    if (plans_.auto_share) {
        if (auto shared = start_sharing_if_idle(app_, *states_.hosting); !shared)
            log_server_line(*states_.server, fmt::format("Automatic sharing: {}", shared.error()));
    }
    if (plans_.overview_auto_open) {
        if (auto opened = co_await seams_.open_overview(); !opened)
            log_server_line(*states_.server, fmt::format("Server overview: {}", opened.error()));
    }
}

// True only when the restart was carried out, which ends the tick; until then the other schedules
// still get their turn.
boost::asio::awaitable<bool> AutomationScheduler::count_down(Instant now) {
    // A cancel since the restart was booked drops it. It does not come straight back, because
    // visit() already moved its next run and recorded its date.
    if (states_.automation->cancel_generation.load() != pending_->generation) {
        pending_.reset();
        co_return false;
    }
    const auto remaining = whole_seconds_until(now, pending_->deadline);
    for (const auto& point : countdown_points) {
        // insert() marks the point as handled even when it is then passed over, so each one is
        // considered once per countdown. Comparing with "at most" instead of "equal" allows for
        // ticks that skip a second.
        if (remaining > point.seconds || !pending_->handled.insert(point.seconds).second) continue;
        const bool wanted = point.needs_announce ? pending_->schedule.announce : pending_->schedule.countdown;
        if (remaining <= point.floor || !wanted) continue;
        // Named: g++ 12 destroys a temporary among the arguments of an awaited call twice.
        auto line = chat_announcement_command(countdown_text(point.seconds));
        (void)co_await seams_.send_console(std::move(line));
    }
    if (now < pending_->deadline) co_return false;
    pending_.reset();
    std::optional<std::string> no_label;
    auto restarted = co_await seams_.consistent_backup(std::move(no_label));
    states_.automation->set_notice(restarted ? std::string(restart_finished_text) : std::move(restarted.error()));
    co_return true;
}

// Decides whether a schedule is due, books the run and then acts on it. A message is sent at once
// and a restart only becomes pending; a due backup is reported by returning true, and tick() takes
// it.
boost::asio::awaitable<bool> AutomationScheduler::visit(const Schedule& schedule, Kind kind,
                                                        std::chrono::system_clock::time_point local_now,
                                                        const std::string& today) {
    const auto now = seams_.clock->now();
    // Keeps a time already set; a schedule without one gets a full interval from now.
    const auto next = next_runs_.try_emplace(schedule.id, now + interval_of(schedule)).first->second;
    const bool daily = schedule.mode == "daily";
    bool in_window = false;
    std::int64_t remaining = 0;
    if (kind == Kind::restart) {
        if (daily) {
            const auto until = seconds_until_daily_run(schedule, local_now);
            in_window = until.has_value();
            remaining = until.value_or(0);
        } else {
            // With a 60-minute interval and announce on, the window opens 300 seconds ahead, 55
            // minutes after the last run.
            in_window = now + std::chrono::seconds(interval_restart_lead(schedule)) >= next;
            remaining = whole_seconds_until(now, next);
        }
    }
    // A restart is booked to the date of its own moment, which may be tomorrow's.
    const std::string date_key =
        in_window ? date_text(core::local_date_of(local_now + std::chrono::seconds(remaining + 1))) : today;
    const auto ran = run_record_.find(schedule.id);
    const auto ran_on = [&](const std::string& date) { return ran != run_record_.end() && ran->second == date; };
    bool due = false;
    // The date check keeps a daily restart from being booked again on each tick of its window. An
    // interval restart needs none, as its next run moves on below.
    if (kind == Kind::restart) due = in_window && (!daily || !ran_on(date_key));
    else if (daily) due = is_daily_time_now(schedule.time, local_now) && !ran_on(today);
    else due = now >= next;
    if (!due) co_return false;

    // Booked before the action, so a message or backup that fails is not tried again on the next
    // tick.
    run_record_[schedule.id] = date_key;
    // Only a daily run has to be remembered beyond this process; intervals begin anew with it.
    if (daily) write_run_record();
    const auto lead = std::chrono::seconds(in_window ? remaining : 0);
    // Counted from the restart's own moment and not from the start of its countdown: picked up 300
    // seconds early, a 60-minute schedule next runs 3900 seconds from now.
    next_runs_[schedule.id] = now + lead + interval_of(schedule);
    if (kind == Kind::backup) co_return true;
    if (kind == Kind::message) {
        auto line = chat_announcement_command(schedule.message);
        (void)co_await seams_.send_console(std::move(line));
    } else if (!pending_) {
        // Keeps a copy of the schedule and the current cancel generation, which count_down()
        // compares on later ticks. A restart that comes due during another's countdown is booked
        // but starts none of its own.
        pending_ = PendingRestart{schedule, now + lead, states_.automation->cancel_generation.load(), {}};
    }
    co_return false;
}

void AutomationScheduler::write_run_record() {
    // A failed write is dropped: the record in memory still keeps the date.
    if (auto dir = local_server_dir(*app_)) (void)write_rules_json(*dir / plan_runs_file_name, run_record_);
}

boost::asio::awaitable<bool> AutomationScheduler::tick() {
    if (states_.server->closing->load()) co_return false;
    const bool running = is_server_running(*states_.server);
    const auto now = seams_.clock->now();
    // Comes before react_to_start(), which reads the switches and intervals taken over here. When
    // the plans cannot be read, the previous ones stay in force.
    if (auto plans = local_server_plans(*app_)) take_plans(std::move(*plans), now);
    // Compares with the previous tick, so a server that goes down and is up again within one
    // awaited backup does not count as newly started.
    if (running && !was_running_) co_await react_to_start(now);
    was_running_ = running;
    if (!running) {
        // A server that has stopped needs no restart, and the countdown must not carry over to its
        // next start.
        pending_.reset();
        co_return true;
    }
    if (pending_ && co_await count_down(now)) co_return true;

    const auto local_now = seams_.clock->wall_now();
    const std::string today = date_text(core::local_date_of(local_now));
    bool backup_due = false;
    const std::array<std::pair<const std::vector<Schedule>*, Kind>, 3> lists{
        {{&plans_.backups, Kind::backup}, {&plans_.restarts, Kind::restart}, {&plans_.messages, Kind::message}}};
    for (const auto& [list, kind] : lists) {
        for (const auto& schedule : *list) {
            if (schedule.enabled && co_await visit(schedule, kind, local_now, today)) backup_due = true;
        }
    }
    // Taken once after all lists were visited, so several backups due together give one archive,
    // and messages due in the same tick go out before the server stops.
    if (backup_due) {
        std::optional<std::string> label(scheduled_backup_label);
        auto taken = co_await seams_.consistent_backup(std::move(label));
        states_.automation->set_notice(taken ? std::string(backup_finished_text) : std::move(taken.error()));
    }
    co_return true;
}

boost::asio::awaitable<void> run_automation_scheduler(std::shared_ptr<core::AppHandle> app, SchedulerSeams seams) {
    auto states = automation_states(*app);
    if (!states) co_return;
    // Copied out first because seams is moved into the scheduler on the next line.
    const auto clock = seams.clock;
    AutomationScheduler scheduler(std::move(app), std::move(*states), std::move(seams));
    while (true) {
        // The pause follows the end of each tick, so ticks are at least a second apart, and
        // further after a long one.
        co_await clock->sleep(std::chrono::seconds(1));
        if (!co_await scheduler.tick()) co_return;
    }
}

}  // namespace ruvo::server
