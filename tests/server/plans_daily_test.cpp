// The daily run's lead window in a real zone with summer time (Europe/Berlin: UTC+1, UTC+2
// from the last Sunday of March to the last Sunday of October).
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "server/admin/plans.hpp"

namespace ruvo::server {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

class DailyRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("TZ")) previous_ = old;
        ::setenv("TZ", "Europe/Berlin", 1);
        ::tzset();
    }
    void TearDown() override {
        if (previous_) ::setenv("TZ", previous_->c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }
    static system_clock::time_point utc(year_month_day date, milliseconds time_of_day) {
        return sys_days(date) + time_of_day;
    }
    static Schedule daily(std::string time, bool announce, bool countdown) {
        return {.id = "d", .enabled = true, .mode = "daily", .minutes = 1, .time = std::move(time),
                .message = "", .announce = announce, .countdown = countdown};
    }

private:
    std::optional<std::string> previous_;
};

constexpr auto winter_day = 2025y / January / 15;  // 04:00 in Berlin is 03:00 UTC

TEST_F(DailyRun, TheLeadWindowOfEachSwitch) {
    struct Case {
        std::string name;
        bool announce;
        bool countdown;
        milliseconds utc_time;
        std::optional<std::int64_t> seconds;
    };
    const std::vector<Case> cases = {
        {"announce at 03:55:00", true, false, 2h + 55min, 300},
        {"announce at 03:54:59", true, false, 2h + 54min + 59s, std::nullopt},
        {"countdown at 03:59:50", false, true, 2h + 59min + 50s, 10},
        {"countdown at 03:59:49", false, true, 2h + 59min + 49s, std::nullopt},
        {"neither at 03:59:59.5", false, false, 2h + 59min + 59s + 500ms, 0},
        {"neither at 04:00:00", false, false, 3h, 0},
        {"neither at 04:00:01.9", false, false, 3h + 1900ms, 0},
        {"neither at 04:00:02", false, false, 3h + 2s, std::nullopt},
        {"neither at 03:59:58.9", false, false, 2h + 59min + 58s + 900ms, std::nullopt},
        {"announce at 04:00:01.9", true, true, 3h + 1900ms, 0},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(seconds_until_daily_run(daily("04:00", each.announce, each.countdown), utc(winter_day, each.utc_time)),
                  each.seconds);
    }
}

TEST_F(DailyRun, ClockChangesAndTheYearsEnd) {
    // 2025-03-30: 02:00 CET jumps to 03:00 CEST, so 02:30 is never shown that day.
    EXPECT_EQ(seconds_until_daily_run(daily("02:30", true, true), utc(2025y / March / 30, 0h + 28min)), std::nullopt);
    EXPECT_EQ(seconds_until_daily_run(daily("03:00", true, true), utc(2025y / March / 30, 0h + 58min)), 120)
        << "03:00 CEST right after the gap";
    // 2025-10-26: 03:00 CEST goes back to 02:00 CET, so 02:30 is shown twice; the first is 00:30 UTC.
    EXPECT_EQ(seconds_until_daily_run(daily("02:30", true, true), utc(2025y / October / 26, 0h + 26min)), 240);
    EXPECT_EQ(seconds_until_daily_run(daily("02:30", true, true), utc(2025y / October / 26, 1h + 26min)), std::nullopt)
        << "the second showing is not a run of its own";
    // 23:58 on 31 December in Berlin is 22:58 UTC; the run is on the next year's first day.
    EXPECT_EQ(seconds_until_daily_run(daily("00:00", true, false), utc(2025y / December / 31, 22h + 58min)), 120);
}

TEST_F(DailyRun, AnUnreadableTimeHasNoRun) {
    EXPECT_EQ(seconds_until_daily_run(daily("4:00", true, true), utc(winter_day, 2h + 59min)), std::nullopt);
}

}  // namespace
}  // namespace ruvo::server
