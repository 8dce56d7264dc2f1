/*
 * Tells whether a process has ended by polling waitpid and /proc, and checks on that basis which
 * grandchildren outlived their job. waitpid answers only for children of this process, adopted
 * orphans included; /proc covers the rest.
 */
#include "support/process_watch.hpp"

#include <csignal>
#include <fstream>
#include <iterator>
#include <sstream>
#include <optional>
#include <string>
#include <thread>

#include <sys/prctl.h>
#include <sys/wait.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace ruvo::test {
namespace {

// The state letter in /proc/<pid>/stat ('R', 'S', 'Z', ...), or nothing once the pid is gone.
std::optional<char> state_of(pid_t pid) {
    std::ifstream stat(fmt::format("/proc/{}/stat", pid));
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The process name stands in parentheses and may itself hold spaces or parentheses, so the
    // last ") " counts: "42 (a) b) S 1" gives S.
    const auto name_end = text.rfind(") ");
    if (name_end == std::string::npos || name_end + 2 >= text.size()) return std::nullopt;
    return text[name_end + 2];
}

}  // namespace

bool become_subreaper() { return ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0; }

bool ends_within(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        int raw = 0;
        if (::waitpid(pid, &raw, WNOHANG) == pid) return true;
        const auto state = state_of(pid);
        if (!state || *state == 'Z') return true;
        // Checked after looking, so a limit of 0 still looks once.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

Grandchildren parse_grandchildren(std::string_view line) {
    Grandchildren pids;
    // With only two numbers the third read meets the end of the text and own_job keeps its -1.
    std::istringstream(std::string(line)) >> pids.in_job >> pids.breakaway >> pids.own_job;
    return pids;
}

void expect_only_breakaway_survived(const Grandchildren& pids) {
    using namespace std::chrono_literals;
    // This also guards the kill below: to kill(), 0 means the own process group and -1 every
    // process it may signal. A failed ASSERT returns from this function only.
    ASSERT_GT(pids.in_job, 1);
    ASSERT_GT(pids.breakaway, 1);
    EXPECT_TRUE(ends_within(pids.in_job, 10s)) << "the in-job grandchild runs on";
    if (pids.own_job != -1) {
        EXPECT_TRUE(ends_within(pids.own_job, 10s)) << "the grandchild leading its own job runs on";
    }
    EXPECT_FALSE(ends_within(pids.breakaway, 0ms)) << "the breakaway grandchild ended";
    ::kill(pids.breakaway, SIGKILL);
    // Reaps the killed process if it was adopted here.
    ends_within(pids.breakaway, 10s);
}

}  // namespace ruvo::test
