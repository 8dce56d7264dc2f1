#pragma once
// Local wall time over the C library's time zone (the compiler's library has no chrono zones):
// a wall time that the zone shows twice maps to the earlier instant, one it skips to none.

#include <chrono>
#include <optional>

namespace ruvo::core {

struct LocalWallTime {
    std::chrono::year_month_day date;
    int hour = 0;
    int minute = 0;
};

// The local calendar date on which `instant` falls.
std::chrono::year_month_day local_date_of(std::chrono::system_clock::time_point instant);

// The local wall time on which `instant` falls, to the minute.
LocalWallTime local_wall_time_of(std::chrono::system_clock::time_point instant);

// The instant at which local clocks show `wall` (seconds zero); none inside a gap.
std::optional<std::chrono::system_clock::time_point> local_instant(const LocalWallTime& wall);

}  // namespace ruvo::core
