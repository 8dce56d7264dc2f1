/*
 * Works out how soon a daily schedule runs. The stored text becomes an hour and a minute, which
 * are placed on today's local date and, if that moment has passed, on tomorrow's; the distance is
 * then held against the schedule's lead window. The caller passes `now`, so one value serves both
 * attempts.
 */
#include <chrono>

#include "core/local_time.hpp"
#include "server/admin/plans.hpp"

namespace ruvo::server {
namespace {

struct ClockTime {
    int hour = 0;
    int minute = 0;
};

std::optional<ClockTime> read_clock_time(std::string_view time) {
    // Reads without a bounds check, so the length test must stay first in the condition below.
    const auto digit = [&](std::size_t at) { return time[at] >= '0' && time[at] <= '9'; };
    if (time.size() != 5 || time[2] != ':' || !digit(0) || !digit(1) || !digit(3) || !digit(4)) return std::nullopt;
    const ClockTime read{(time[0] - '0') * 10 + (time[1] - '0'), (time[3] - '0') * 10 + (time[4] - '0')};
    if (read.hour > 23 || read.minute > 59) return std::nullopt;
    return read;
}

std::optional<std::int64_t> seconds_to(std::chrono::year_month_day date, ClockTime at,
                                       std::chrono::system_clock::time_point now) {
    const auto instant = core::local_instant({date, at.hour, at.minute});
    if (!instant) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::seconds>(*instant - now).count();  // cut toward zero
}

}  // namespace

std::int64_t lead_window_seconds(const Schedule& schedule) {
    if (schedule.announce) return 300;
    return schedule.countdown ? 10 : 0;
}

std::optional<std::int64_t> seconds_until_daily_run(const Schedule& schedule,
                                                    std::chrono::system_clock::time_point now) {
    const auto at = read_clock_time(schedule.time);
    if (!at) return std::nullopt;
    const auto today = core::local_date_of(now);
    auto difference = seconds_to(today, *at, now);
    if (!difference) return std::nullopt;
    // With `announce` set and no clock change, 00:01 seen at 23:58:00 is 86220 seconds past for
    // today, so tomorrow is tried and gives 180, inside the 300 allowed. Seen at 23:55:00 it gives
    // 360 and there is no result.
    if (*difference < -1) {
        const auto tomorrow = std::chrono::year_month_day(std::chrono::sys_days(today) + std::chrono::days(1));
        difference = seconds_to(tomorrow, *at, now);
        if (!difference) return std::nullopt;
    }
    if (*difference < -1 || *difference > lead_window_seconds(schedule)) return std::nullopt;
    return std::max<std::int64_t>(*difference, 0);
}

}  // namespace ruvo::server
