#include "core/local_time.hpp"

#include <ctime>

namespace ruvo::core {
namespace {

struct Shown {
    std::tm fields{};
    long utc_offset = 0;  // seconds east of UTC
};

std::optional<Shown> shown_at(std::time_t instant) {
    Shown shown;
    if (!localtime_r(&instant, &shown.fields)) return std::nullopt;
    shown.utc_offset = shown.fields.tm_gmtoff;
    return shown;
}

bool shows(std::time_t instant, const LocalWallTime& wall) {
    const auto shown = shown_at(instant);
    if (!shown) return false;
    const auto& f = shown->fields;
    return f.tm_year + 1900 == static_cast<int>(wall.date.year()) &&
           f.tm_mon + 1 == static_cast<int>(static_cast<unsigned>(wall.date.month())) &&
           f.tm_mday == static_cast<int>(static_cast<unsigned>(wall.date.day())) && f.tm_hour == wall.hour &&
           f.tm_min == wall.minute && f.tm_sec == 0;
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
    // The wall time read as UTC, less the zone's offset a day before and a day after: one of
    // the two is the offset in force unless the zone changed twice within two days. A reading
    // is kept only when the zone shows that wall time at the instant it gives. localtime_r, not
    // mktime: glibc's mktime looks at the zone file again on every call.
    const auto as_utc = std::chrono::sys_days(wall.date) + std::chrono::hours(wall.hour) + std::chrono::minutes(wall.minute);
    const auto naive = static_cast<std::time_t>(
        std::chrono::duration_cast<std::chrono::seconds>(as_utc.time_since_epoch()).count());
    std::optional<std::time_t> earliest;
    for (const std::time_t probe : {naive - 86400, naive + 86400}) {
        const auto shown = shown_at(probe);
        if (!shown) continue;
        const std::time_t instant = naive - shown->utc_offset;
        if (!shows(instant, wall)) continue;
        if (!earliest || instant < *earliest) earliest = instant;
    }
    if (!earliest) return std::nullopt;
    return std::chrono::system_clock::from_time_t(*earliest);
}

}  // namespace ruvo::core
