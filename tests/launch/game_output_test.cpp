// One output pump over a pipe the test writes itself: what reaches the runtime log and the
// front end for routine lines, stderr and a run that a newer launch has replaced.

#include "launch/game_output.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "launch/basics/launch_log.hpp"
#include "platform/pipe.hpp"
#include "support/recording_app_handle.hpp"

namespace ruvo::launch {
namespace {

// A pipe holding `bytes`, its write end closed.
platform::PipeReader pipe_with(std::string_view bytes) {
    // Everything is written before anyone reads, so the bytes have to fit into the pipe's buffer.
    // The short texts used here do.
    auto ends = platform::make_pipe();
    EXPECT_TRUE(ends);
    EXPECT_EQ(platform::write_without_sigpipe(ends->write.get(), bytes.data(), bytes.size()), static_cast<long>(bytes.size()));
    // With the write end closed, the reader meets the end of the stream after the last byte. Left
    // open, it would wait for more.
    ends->write.close();
    return platform::PipeReader(std::move(ends->read));
}

std::vector<std::string> sent_lines(const test::RecordingAppHandle& app) {
    std::vector<std::string> lines;
    for (const auto& event : app.events()) {
        EXPECT_EQ(event.name, "launch:log-batch");
        // Each payload is an array of lines. Joining them all makes the tests independent of how
        // the lines were split into batches.
        for (const auto& line : nlohmann::json::parse(event.payload_json)) lines.push_back(line.get<std::string>());
    }
    return lines;
}

TEST(OutputPump, RoutineFriendsLinesLeaveOneNoticePerStreamAndErrorsStay) {
    const std::string routine = "[RuvoUI-IPC] friends OK friends=3\n";
    for (const bool is_stderr : {false, true}) {
        test::RecordingAppHandle app;
        const auto generation = reset_runtime_log();
        // Three of the five lines are routine. The first leaves the notice, the other two leave
        // nothing, so three lines remain. The failure line also speaks of friends but has to stay.
        pump_game_output(app, pipe_with(routine + "game line\n" + routine + "[RuvoUI] Friends sync failed: timeout\n" + routine),
                         PumpSettings{is_stderr, generation, ""});
        const std::string prefix = is_stderr ? "[STDERR] " : "";
        const std::vector<std::string> expected = {std::string(routine_lines_notice), prefix + "game line",
                                                   prefix + "[RuvoUI] Friends sync failed: timeout"};
        EXPECT_EQ(get_runtime_launch_logs(), expected);
        EXPECT_EQ(sent_lines(app), expected);
    }
}

TEST(OutputPump, AStreamEndingWithoutALineBreakKeepsItsLastLine) {
    test::RecordingAppHandle app;
    const auto generation = reset_runtime_log();
    // The carriage return is dropped with the line break, and "two" is delivered when the stream
    // ends.
    pump_game_output(app, pipe_with("one\r\ntwo"), PumpSettings{false, generation, ""});
    EXPECT_EQ(get_runtime_launch_logs(), (std::vector<std::string>{"one", "two"}));
}

TEST(OutputPump, APumpOfAReplacedRunStopsAtItsFirstLineWithoutASend) {
    test::RecordingAppHandle app;
    const auto old_generation = reset_runtime_log();
    // The second reset starts a newer run, so the number kept above is out of date before the pump
    // reads.
    reset_runtime_log();
    pump_game_output(app, pipe_with("late line\n"), PumpSettings{false, old_generation, ""});
    EXPECT_TRUE(get_runtime_launch_logs().empty());
    EXPECT_TRUE(app.events().empty());
}

TEST(OutputPump, TheAccessTokenNeverReachesTheLogOrThePage) {
    test::RecordingAppHandle app;
    const auto generation = reset_runtime_log();
    pump_game_output(app, pipe_with("session eyJ-secret-token ok\n"), PumpSettings{false, generation, "eyJ-secret-token"});
    EXPECT_EQ(get_runtime_launch_logs(), (std::vector<std::string>{"session <redacted> ok"}));
    // The log and the page have to receive the same redacted text.
    EXPECT_EQ(sent_lines(app), get_runtime_launch_logs());
}

}  // namespace
}  // namespace ruvo::launch
