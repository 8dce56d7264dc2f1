#include "platform/job.hpp"

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "exit_status_print.hpp"
#include "child_helper.hpp"
#include "platform/process.hpp"
#include "platform/process_output.hpp"

namespace ruvo::platform {
namespace {

using namespace std::chrono_literals;
using test::helper_command;

class JobTest : public ::testing::Test {
protected:
    // Orphaned grandchildren come to this process, so that the tests can see how they ended.
    void SetUp() override { ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
};

// The state letter in /proc/<pid>/stat ('R', 'S', 'Z', ...), or nothing once the pid is gone.
std::optional<char> state_of(pid_t pid) {
    std::ifstream stat(fmt::format("/proc/{}/stat", pid));
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto name_end = text.rfind(") ");
    if (name_end == std::string::npos || name_end + 2 >= text.size()) return std::nullopt;
    return text[name_end + 2];
}

// Ended: reaped here (an orphan adopted by this process), reaped by its parent, or a zombie.
bool ends_within(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        int raw = 0;
        if (::waitpid(pid, &raw, WNOHANG) == pid) return true;
        const auto state = state_of(pid);
        if (!state || *state == 'Z') return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
}

struct Grandchildren {
    pid_t in_job = -1;
    pid_t breakaway = -1;
};

Grandchildren parse_pids(const std::string& line) {
    Grandchildren pids;
    std::istringstream(line) >> pids.in_job >> pids.breakaway;
    return pids;
}

// The in-job grandchild has ended; the breakaway one still runs and is ended here.
void expect_only_breakaway_survived(const Grandchildren& pids) {
    ASSERT_GT(pids.in_job, 1);
    ASSERT_GT(pids.breakaway, 1);
    EXPECT_TRUE(ends_within(pids.in_job, 10s)) << "the in-job grandchild runs on";
    EXPECT_FALSE(ends_within(pids.breakaway, 0ms)) << "the breakaway grandchild ended";
    ::kill(pids.breakaway, SIGKILL);
    ends_within(pids.breakaway, 10s);
}

TEST_F(JobTest, PlacementDecidesGroupAndSession) {
    for (auto placement : {JobPlacement::in_job, JobPlacement::new_job, JobPlacement::breakaway}) {
        auto command = helper_command("job");
        command.placement = placement;
        command.stdout_mode = Stdio::pipe;
        auto process = spawn(command);
        ASSERT_TRUE(process) << process.error();
        const pid_t pid = process->pid();
        const auto seen = process->take_stdout()->read_to_end().value_or("");
        const std::string expected =
            placement == JobPlacement::in_job   ? fmt::format("{} {}", current_job(), getsid(0))
            : placement == JobPlacement::new_job ? fmt::format("{} {}", pid, getsid(0))
                                                 : fmt::format("{} {}", pid, pid);
        EXPECT_EQ(seen, expected) << static_cast<int>(placement);
        EXPECT_TRUE(process->wait());
    }
}

TEST_F(JobTest, EndingAJobEndsItsMembersButNotBreakaways) {
    enum class End { kill_job, drop_handle };
    for (auto end : {End::kill_job, End::drop_handle}) {
        auto command = helper_command("grandchildren");
        command.placement = JobPlacement::new_job;
        command.stdout_mode = Stdio::pipe;
        std::string line;
        {
            auto process = spawn(command);
            ASSERT_TRUE(process) << process.error();
            auto out = process->take_stdout();
            char c;
            while (line.find('\n') == std::string::npos && out->read({&c, 1}).value_or(0) == 1) {
                line += c;
            }
            if (end == End::kill_job) {
                ASSERT_TRUE(kill_job(process->pid()));
                EXPECT_EQ(process->wait().value_or(ExitStatus::exited(-1)),
                          ExitStatus::killed(SIGKILL));
            }
        }
        expect_only_breakaway_survived(parse_pids(line));
    }
}

TEST_F(JobTest, TimeLimitEndsTheWholeJob) {
    // An installer processor that hangs with a child of its own: both go at the time limit.
    auto command = helper_command("grandchildren");
    command.placement = JobPlacement::new_job;
    auto output = run_to_completion(command, {.time_limit = 2s});
    ASSERT_TRUE(output) << output.error();
    EXPECT_TRUE(output->timed_out);
    expect_only_breakaway_survived(parse_pids(output->out));
}

TEST_F(JobTest, KillJobRefusesIdsThatMeanOwnGroupOrEveryone) {
    for (pid_t job : {0, 1, -1, -100}) {
        const auto killed = kill_job(job);
        ASSERT_FALSE(killed) << job;
        EXPECT_EQ(killed.error(), fmt::format("There is no job {}.", job));
    }
}

TEST_F(JobTest, KillingAJobWithNoProcessLeftIsNoFailure) {
    auto command = helper_command("exit:0");
    command.placement = JobPlacement::new_job;
    auto process = spawn(command);
    ASSERT_TRUE(process) << process.error();
    ASSERT_TRUE(process->wait());
    EXPECT_TRUE(kill_job(process->pid()));
}

}  // namespace
}  // namespace ruvo::platform
