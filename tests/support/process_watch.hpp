#pragma once
// Watching processes a test did not start itself: grandchildren and orphans.

#include <chrono>
#include <string_view>

#include <sys/types.h>

namespace ruvo::test {

// Makes orphaned descendants come to this process, so that a test can see how they ended.
// Gives false when the system refuses.
bool become_subreaper();

// True once `pid` has ended within `limit`: reaped here (an orphan adopted by this process),
// reaped by its parent, or a zombie. A limit of 0 only looks.
bool ends_within(pid_t pid, std::chrono::milliseconds limit);

// A process that started one grandchild in its job and one breaking away, and maybe one leading
// a job of its own inside its job (as an installer does).
struct Grandchildren {
    pid_t in_job = -1;
    pid_t breakaway = -1;
    pid_t own_job = -1;  // -1: none was started
};

// From "{in-job pid} {breakaway pid}" or "{in-job pid} {breakaway pid} {own-job pid}".
Grandchildren parse_grandchildren(std::string_view line);

// The in-job (and own-job) grandchildren have ended; the breakaway one still runs and is ended
// here.
void expect_only_breakaway_survived(const Grandchildren& pids);

}  // namespace ruvo::test
