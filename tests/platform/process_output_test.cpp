/*
 * Runs helper children to their end and checks what comes back, in two ways: captured whole by
 * run_to_completion, or handed on line by line by stream_lines from a child that was spawned with
 * pipes. Both report an exit status and a separate timed-out flag, and the tests check the two
 * together, because a child killed at its limit and one killed by somebody else end with the same
 * status.
 */
#include "platform/process_output.hpp"

#include <csignal>
#include <latch>
#include <thread>

#include <gtest/gtest.h>

#include "support/exit_status_print.hpp"
#include "child_helper.hpp"

namespace ruvo::platform {
namespace {

using namespace std::chrono_literals;
using test::helper_command;
using Lines = std::vector<std::string>;

// Builds the expected bytes from their position and stream, so that a comparison can notice bytes
// that are lost, moved or taken from the other stream.
std::string spewed(std::size_t size, bool err) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = test::spew_byte(i, err);
    return bytes;
}

TEST(RunToCompletion, ReadsBothFullPipesAtOnce) {
    // Far more than a pipe holds, on both streams in turns: reading one to its end first
    // would leave the child stuck on the other. The time limit turns such a hang into a failure.
    constexpr std::size_t size = 6 << 20;
    auto output =
        run_to_completion(helper_command(fmt::format("spew:{}", size)), {.time_limit = 120s});
    ASSERT_TRUE(output) << output.error();
    EXPECT_EQ(output->status, ExitStatus::exited(0));
    EXPECT_FALSE(output->timed_out);
    // Compared inside EXPECT_TRUE so that a mismatch prints the size and not megabytes of raw
    // bytes.
    EXPECT_TRUE(output->out == spewed(size, false)) << output->out.size();
    EXPECT_TRUE(output->err == spewed(size, true)) << output->err.size();
}

TEST(RunToCompletion, FeedsInputWhileReadingOutput) {
    // Eight MiB go in and come back out. Writing all of it before reading would block both sides:
    // the child on its full output pipe, the parent on the child's full input pipe.
    std::string input = spewed(8 << 20, false);
    auto output = run_to_completion(helper_command("cat"), {.input = input, .time_limit = 120s});
    ASSERT_TRUE(output) << output.error();
    EXPECT_FALSE(output->timed_out);
    EXPECT_TRUE(output->out == input) << output->out.size();
    // Without input, stdin is empty rather than this process's own.
    auto empty = run_to_completion(helper_command("cat"));
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_EQ(empty->out, "");
    EXPECT_EQ(empty->status, ExitStatus::exited(0));
}

TEST(RunToCompletion, InputTheChildDoesNotReadIsNoFailure) {
    // Four MiB do not fit in a pipe, so the write is bound to meet a child that has gone without
    // reading. That must not hide the exit code 5.
    auto output = run_to_completion(helper_command("exit:5"), {.input = std::string(4 << 20, 'x')});
    ASSERT_TRUE(output) << output.error();
    EXPECT_EQ(output->status, ExitStatus::exited(5));
}

TEST(RunToCompletion, TimeLimitKillsAHangingChild) {
    auto hanging = run_to_completion(helper_command("hang"), {.time_limit = 300ms});
    ASSERT_TRUE(hanging) << hanging.error();
    EXPECT_TRUE(hanging->timed_out);
    EXPECT_EQ(hanging->status, ExitStatus::killed(SIGKILL));

    // A limit that is set but not reached must leave the flag false.
    auto quick = run_to_completion(helper_command("exit:0"), {.time_limit = 60s});
    ASSERT_TRUE(quick) << quick.error();
    EXPECT_FALSE(quick->timed_out);
    EXPECT_EQ(quick->status, ExitStatus::exited(0));
}

TEST(RunToCompletion, StartFailureIsAnError) {
    // A program that never ran has no exit status, so the reason comes as the error of the call.
    auto output = run_to_completion(Command{.program = "/nonexistent/ffmpeg"});
    ASSERT_FALSE(output);
    EXPECT_EQ(output.error(), "No such file or directory (os error 2)");
}

// Both outputs must be pipes for stream_lines to have something to read. The null stdin keeps the
// child away from the test's own input.
Command piped(const std::string& mode) {
    auto command = helper_command(mode);
    command.stdin_mode = Stdio::null;
    command.stdout_mode = Stdio::pipe;
    command.stderr_mode = Stdio::pipe;
    return command;
}

TEST(StreamLines, HandsOnEachLineOfBothStreams) {
    auto process = spawn(piped("lines"));
    ASSERT_TRUE(process) << process.error();
    Lines out;
    Lines err;
    auto end = stream_lines(*process, {
        .on_stdout_line = [&](std::string_view line) { out.emplace_back(line); },
        .on_stderr_line = [&](std::string_view line) { err.emplace_back(line); },
    });
    ASSERT_TRUE(end) << end.error();
    EXPECT_EQ(end->status, ExitStatus::exited(0));
    // The blank line arrives as an empty string. Each stream has its own list, so no order between
    // the two streams is asserted.
    EXPECT_EQ(out, (Lines{"one", "two", "", "last"}));
    EXPECT_EQ(err, (Lines{"warning"}));
}

TEST(StreamLines, EndsWhenAnotherThreadKillsTheChild) {
    auto process = spawn(piped("hang"));
    ASSERT_TRUE(process) << process.error();
    // Holds the kill back until the first line has arrived. Otherwise the child could die before
    // it printed, and the list of lines would be empty. The count is 1, so the line callback may
    // count down just once.
    std::latch started(1);
    std::jthread killer([&] {
        started.wait();
        EXPECT_TRUE(process->kill());
    });
    Lines out;
    auto end = stream_lines(*process, {.on_stdout_line = [&](std::string_view line) {
        out.emplace_back(line);
        started.count_down();
    }});
    ASSERT_TRUE(end) << end.error();
    EXPECT_EQ(end->status, ExitStatus::killed(SIGKILL));
    // The status is the same as after a time limit; this flag alone tells the two apart.
    EXPECT_FALSE(end->timed_out);
    EXPECT_EQ(out, (Lines{"hanging"}));
}

TEST(StreamLines, TimeLimitEndsTheStream) {
    auto process = spawn(piped("hang"));
    ASSERT_TRUE(process) << process.error();
    // No line handlers are given: a child's lines need no taker for the limit to work.
    auto end = stream_lines(*process, {}, 300ms);
    ASSERT_TRUE(end) << end.error();
    EXPECT_TRUE(end->timed_out);
    EXPECT_EQ(end->status, ExitStatus::killed(SIGKILL));
}

}  // namespace
}  // namespace ruvo::platform
