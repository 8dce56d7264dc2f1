#pragma once
// The automation plans of the local server, kept in "ruvo-plans.json" in its folder: three
// switches and the lists of scheduled backups, restarts and chat messages.

#include <chrono>
#include <cstdint>
#include <optional>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_handle.hpp"
#include "core/json/json.hpp"
#include "core/result.hpp"
#include "server/state/local_server_state.hpp"

namespace ruvo::server {

inline constexpr std::string_view plans_file_name = "ruvo-plans.json";
inline constexpr std::string_view invalid_schedule_text =
    "Invalid schedule. Use unique IDs and intervals of 1\u201310080 minutes.";
inline constexpr std::string_view daily_time_text = "Use HH:MM for a daily schedule.";
inline constexpr std::string_view too_many_schedules_text = "At most 32 schedules per server.";
inline constexpr std::size_t max_schedules = 32;
inline constexpr std::size_t max_schedule_id_bytes = 80;
inline constexpr std::size_t max_schedule_message_bytes = 500;
inline constexpr std::uint32_t max_schedule_minutes = 10080;

struct Schedule {
    std::string id;
    bool enabled = false;
    std::string mode;  // "daily" or "interval"
    std::uint32_t minutes = 0;
    std::string time;  // "HH:MM", local time
    std::string message;
    bool announce = false;
    bool countdown = false;
    bool operator==(const Schedule&) const = default;
};

struct Plans {
    bool auto_share = false;
    bool let_friends_join = false;
    bool overview_auto_open = false;
    std::vector<Schedule> backups;
    std::vector<Schedule> restarts;
    std::vector<Schedule> messages;
    bool operator==(const Plans&) const = default;
};

constexpr auto json_fields(json::For<Schedule>) {
    return json::record<Schedule>("Schedule", json::field("id", &Schedule::id),
                                  json::field("enabled", &Schedule::enabled), json::field("mode", &Schedule::mode),
                                  json::field("minutes", &Schedule::minutes), json::field("time", &Schedule::time),
                                  json::field("message", &Schedule::message),
                                  json::field("announce", &Schedule::announce),
                                  json::field("countdown", &Schedule::countdown))
        .deny_unknown()
        .object_only();
}

constexpr auto json_fields(json::For<Plans>) {
    return json::record<Plans>("Plans", json::field("auto_share", &Plans::auto_share).or_value(false),
                               json::field("let_friends_join", &Plans::let_friends_join).or_value(false),
                               json::field("overview_auto_open", &Plans::overview_auto_open).or_value(false),
                               json::field("backups", &Plans::backups).or_empty(),
                               json::field("restarts", &Plans::restarts).or_empty(),
                               json::field("messages", &Plans::messages).or_empty())
        .deny_unknown()
        .object_only();
}

// A missing file gives the defaults; nothing is written.
Result<Plans> read_plans_file(const std::filesystem::path& path);

// The first failed rule's text, schedules in the order backups, restarts, messages.
Result<void> validate_plans(const Plans& plans);

// Pretty, keys in the tables' order, replaced whole.
Result<void> write_plans_json(const std::filesystem::path& path, const Plans& plans);

// True when any of the three lists differs; the switches do not count.
bool schedule_lists_differ(const Plans& left, const Plans& right);

// 300 seconds with `announce`, else 10 with `countdown`, else 0.
std::int64_t lead_window_seconds(const Schedule& schedule);

// Whole seconds until the schedule's daily `time` when that is within its lead window (a run
// up to a second late counts as 0); none otherwise, and none on a day whose clocks skip it.
std::optional<std::int64_t> seconds_until_daily_run(const Schedule& schedule,
                                                    std::chrono::system_clock::time_point now);

// Command bodies. The stored plans, read and checked.
Result<Plans> local_server_plans(core::AppHandle& app);
// Refused while the stored file fails to read or check; a change of the lists calls off
// planned restarts.
Result<void> local_server_save_plans(core::AppHandle& app, LocalServerState& state, Plans plans);

}  // namespace ruvo::server
