/*
 * Starts helper children under the three job placements and checks which group and session each
 * lands in, and who dies when a job ends. The tests with grandchildren obtain the line in which
 * the helper names its own children, end the job by a kill, by dropping the handle or by a time
 * limit, and then pass the parsed line to one shared check of the survivors. That check needs the
 * fixture to have made this process the subreaper before a child is spawned.
 */
#include "platform/job.hpp"

#include <chrono>

#include <unistd.h>

#include <gtest/gtest.h>

#include "support/exit_status_print.hpp"
#include "child_helper.hpp"
#include "platform/process.hpp"
#include "platform/process_output.hpp"
#include "support/process_watch.hpp"

namespace ruvo::platform {
namespace {

using namespace std::chrono_literals;
using test::expect_only_breakaway_survived;
using test::helper_command;
using test::parse_grandchildren;

class JobTest : public ::testing::Test {
protected:
    // Orphaned grandchildren come to this process, so that the tests can see how they ended.
    void SetUp() override { ASSERT_TRUE(test::become_subreaper()); }
};

TEST_F(JobTest, PlacementDecidesGroupAndSession) {
    for (auto placement : {JobPlacement::in_job, JobPlacement::new_job, JobPlacement::breakaway}) {
        auto command = helper_command("job");
        command.placement = placement;
        command.stdout_mode = Stdio::pipe;
        auto process = spawn(command);
        ASSERT_TRUE(process) << process.error();
        const pid_t pid = process->pid();
        const auto seen = process->take_stdout()->read_to_end().value_or("");
        // In the job, group and session are both the parent's. A new job leads a group under its
        // own pid but stays in the parent's session. A breakaway leads both, so pid 700 is
        // expected to print "700 700".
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
            // The line has to be in hand before the job is ended, and the helper still runs at
            // this point, so the loop stops at the first newline instead of reading to the end. A
            // failed read counts as 0 bytes and stops it too.
            while (line.find('\n') == std::string::npos && out->read({&c, 1}).value_or(0) == 1) {
                line += c;
            }
            if (end == End::kill_job) {
                ASSERT_TRUE(kill_job(process->pid()));
                EXPECT_EQ(process->wait().value_or(ExitStatus::exited(-1)),
                          ExitStatus::killed(SIGKILL));
            }
        }
        // The inner scope has closed by now, so for drop_handle the handle's destructor is what
        // ended the job.
        expect_only_breakaway_survived(parse_grandchildren(line));
    }
}

TEST_F(JobTest, TimeLimitEndsTheWholeJob) {
    // An installer processor that hangs with a child of its own: both go at the time limit.
    auto command = helper_command("grandchildren");
    command.placement = JobPlacement::new_job;
    auto output = run_to_completion(command, {.time_limit = 2s});
    ASSERT_TRUE(output) << output.error();
    EXPECT_TRUE(output->timed_out);
    // Output captured before the limit struck is still returned, which is where the
    // grandchildren's line comes from.
    expect_only_breakaway_survived(parse_grandchildren(output->out));
}

TEST_F(JobTest, KillJobRefusesIdsThatMeanOwnGroupOrEveryone) {
    // For the system's kill, 0 means the caller's own group and a negative number a group or
    // everyone. Even 1 is dangerous: negated to address a group it becomes -1, every process the
    // caller may signal.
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
    // Reaps the only member, so the job is empty when the kill comes.
    ASSERT_TRUE(process->wait());
    EXPECT_TRUE(kill_job(process->pid()));
}

}  // namespace
}  // namespace ruvo::platform
