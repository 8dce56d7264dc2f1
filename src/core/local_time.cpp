#include "core/local_time.hpp"

#include <ctime>

namespace ruvo::core {
namespace {

std::tm wall_tm(const LocalWallTime& wall, int is_dst) {
    std::tm fields{};
    fields.tm_year = static_cast<int>(wall.date.year()) - 1900;
    fields.tm_mon = static_cast<int>(static_cast<unsigned>(wall.date.month())) - 1;
    fields.tm_mday = static_cast<int>(static_cast<unsigned>(wall.date.day()));
    fields.tm_hour = wall.hour;
    fields.tm_min = wall.minute;
    fields.tm_isdst = is_dst;
    return fields;
}

bool shows(std::time_t instant, const std::tm& wanted) {
    std::tm shown{};
    if (!localtime_r(&instant, &shown)) return false;
    return shown.tm_year == wanted.tm_year && shown.tm_mon == wanted.tm_mon && shown.tm_mday == wanted.tm_mday &&
           shown.tm_hour == wanted.tm_hour && shown.tm_min == wanted.tm_min && shown.tm_sec == 0;
}

}  // namespace

LocalWallTime local_wall_time_of(std::chrono::system_clock::time_point instant) {
    // Whole seconds toward the past, so that 03:59:59.5 is still 03:59.
    const auto seconds_since = std::chrono::floor<std::chrono::seconds>(instant.time_since_epoch()).count();
    const auto seconds = static_cast<std::time_t>(seconds_since);
    std::tm shown{};
    localtime_r(&seconds, &shown);
    return {std::chrono::year_month_day(std::chrono::year(shown.tm_year + 1900),
                                        std::chrono::month(static_cast<unsigned>(shown.tm_mon + 1)),
                                        std::chrono::day(static_cast<unsigned>(shown.tm_mday))),
            shown.tm_hour, shown.tm_min};
}

std::chrono::year_month_day local_date_of(std::chrono::system_clock::time_point instant) {
    return local_wall_time_of(instant).date;
}

std::optional<std::chrono::system_clock::time_point> local_instant(const LocalWallTime& wall) {
    // mktime reads the wall time once as standard and once as summer time; a reading is kept
    // only when the zone shows the same wall time at the instant it gives.
    std::optional<std::time_t> earliest;
    for (const int is_dst : {0, 1}) {
        std::tm fields = wall_tm(wall, is_dst);
        const std::tm wanted = fields;
        const std::time_t instant = std::mktime(&fields);
        if (instant == static_cast<std::time_t>(-1) || !shows(instant, wanted)) continue;
        if (!earliest || instant < *earliest) earliest = instant;
    }
    if (!earliest) return std::nullopt;
    return std::chrono::system_clock::from_time_t(*earliest);
}

}  // namespace ruvo::core
