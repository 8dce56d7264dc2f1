/*
 * Pins down which ends of a process count as crashes, and at which crash the counter gives up
 * restarting. The counter is fed run times directly, so no test has to wait.
 */
#include "app/roles/crash_counter.hpp"

#include <csignal>

#include <gtest/gtest.h>

#include "support/exit_status_print.hpp"

namespace ruvo::app {
namespace {

using namespace std::chrono_literals;
using platform::ExitStatus;

TEST(CrashRule, SignalsOtherThanThePoliteOnesAreCrashes) {
    // No exit code is a crash, not even 255; among signals, these three are exempt.
    for (const auto& status : {ExitStatus::exited(0), ExitStatus::exited(1), ExitStatus::exited(101),
                               ExitStatus::exited(255), ExitStatus::killed(SIGINT),
                               ExitStatus::killed(SIGTERM), ExitStatus::killed(SIGHUP)}) {
        EXPECT_FALSE(is_crash(status)) << status.text();
    }
    for (int signal : {SIGSEGV, SIGABRT, SIGKILL, SIGBUS, SIGILL, SIGFPE, SIGQUIT, SIGUSR1}) {
        EXPECT_TRUE(is_crash(ExitStatus::killed(signal))) << signal;
    }
}

TEST(CrashCounter, VerdictsFollowTheRunTimes) {
    using std::chrono::steady_clock;
    struct Case {
        const char* name;
        std::vector<steady_clock::duration> runs;
        std::vector<CrashVerdict> verdicts;
    };
    constexpr auto R = CrashVerdict::restart;
    constexpr auto G = CrashVerdict::give_up;
    // The third quick crash in a row gives up, and a run of 30 s or more clears the count: after 5
    // s, 5 s, 30 s, two more quick crashes make only two, so the verdict is still restart.
    const std::vector<Case> cases = {
        {"three quick", {5s, 5s, 5s}, {R, R, G}},
        {"29.9 s is quick", {29'900ms, 29'900ms, 29'999ms}, {R, R, G}},
        {"30 s is not", {5s, 5s, 30s, 5s, 5s}, {R, R, R, R, R}},
        {"a long run in between", {1s, 1s, 40s, 1s, 1s, 1s}, {R, R, R, R, R, G}},
        {"long runs only", {31s, 60s, 3600s, 30s}, {R, R, R, R}},
    };
    for (const auto& c : cases) {
        // A new counter for each case, since it remembers earlier crashes.
        CrashCounter counter(30s);
        std::vector<CrashVerdict> seen;
        for (auto run : c.runs) seen.push_back(counter.on_crash(run));
        EXPECT_EQ(seen, c.verdicts) << c.name;
    }
}

}  // namespace
}  // namespace ruvo::app
