// Launch log, progress events, the runtime log with its generation, and the live-view throttle.

#include "launch/basics/launch_log.hpp"

#include <thread>

#include <gtest/gtest.h>

#include "launch_test_support.hpp"
#include "support/recording_app_handle.hpp"

namespace ruvo::launch {
namespace {

// Checks what the launch code sends to the app and which log lines it keeps. Event tests hand over
// a recording app handle, then use this helper to copy out the events with one name in recorded
// order, so events of other names cannot shift the indexes they compare. Runtime log tests share
// one log behind free functions, so each starts with reset_runtime_log and passes the returned run
// number with every line it keeps. The throttle test works on a batch of its own.
std::vector<test::RecordedEvent> events_named(const test::RecordingAppHandle& app, std::string_view name) {
    std::vector<test::RecordedEvent> found;
    for (auto& event : app.events()) {
        if (event.name == name) found.push_back(event);
    }
    return found;
}

TEST(LaunchProgressEvent, CarriesTheMessageAndTheShortestFraction) {
    test::RecordingAppHandle app;
    emit_launch_progress(app, "Loading version manifest...", 0.01F);
    emit_launch_progress(app, "Minecraft started!", 1.0F);
    const auto sent = events_named(app, "launch:progress");
    ASSERT_EQ(sent.size(), 2U);
    // Widened to double, 0.01F would print as 0.009999999776482582, so this pins the short form of
    // the float. A whole number keeps its decimal, as 1.0 below.
    EXPECT_EQ(sent[0].payload_json, R"({"message":"Loading version manifest...","progress":0.01})");
    EXPECT_EQ(sent[1].payload_json, R"({"message":"Minecraft started!","progress":1.0})");
}

TEST(LaunchLogLine, IsSentAndKeptInTheLaunchsOwnList) {
    test::RecordingAppHandle app;
    std::vector<std::string> log;
    push_launch_log(app, log, std::string_view("Java: \"17\""));
    push_launch_log(app, log, std::string("second"));
    // The list holds the plain text, while the event payload is the same line as a JSON string
    // with its quotes escaped.
    EXPECT_EQ(log, (std::vector<std::string>{"Java: \"17\"", "second"}));
    const auto sent = events_named(app, "launch:log");
    ASSERT_EQ(sent.size(), 2U);
    EXPECT_EQ(sent[0].payload_json, R"("Java: \"17\"")");
}

TEST(RuntimeLog, KeepsTheNewest4000LinesOfTheCurrentRun) {
    const std::uint64_t run = reset_runtime_log();
    for (int i = 1; i <= 4001; ++i) keep_runtime_log_line("line " + std::to_string(i), run);
    const auto kept = get_runtime_launch_logs();
    ASSERT_EQ(kept.size(), 4000U);
    EXPECT_EQ(kept.front(), "line 2");
    EXPECT_EQ(kept.back(), "line 4001");
    EXPECT_EQ(get_runtime_launch_logs().size(), 4000U) << "reading changes nothing";
}

TEST(RuntimeLog, ALineOfAnEarlierRunIsNeverKept) {
    const std::uint64_t earlier = reset_runtime_log();
    const std::uint64_t current = reset_runtime_log();
    EXPECT_EQ(current, earlier + 1);
    // The run number passed in decides, not the time of the call: this line comes after the second
    // reset but carries the first number, so it is dropped.
    keep_runtime_log_line("old pump", earlier);
    keep_runtime_log_line("new pump", current);
    EXPECT_EQ(get_runtime_launch_logs(), (std::vector<std::string>{"new pump"}));
}

TEST(RuntimeLog, ClearingKeepsTheGenerationSoTheRunningGameGoesOn) {
    const std::uint64_t run = reset_runtime_log();
    keep_runtime_log_line("before", run);
    clear_runtime_launch_logs();
    EXPECT_TRUE(get_runtime_launch_logs().empty());
    // The same run number is still accepted after clearing; only a reset makes it stale.
    keep_runtime_log_line("after", run);
    EXPECT_EQ(get_runtime_launch_logs(), (std::vector<std::string>{"after"}));
}

TEST(RuntimeLog, APumpRacingAResetNeverLeavesItsLineInTheNewLog) {
    // The old pump writes while the new run starts; once the reset returned, nothing of the
    // old generation may appear, however the two interleave.
    for (int round = 0; round < 50; ++round) {
        const std::uint64_t old_run = reset_runtime_log();
        std::atomic<bool> go{false};
        std::thread pump([&] {
            // Holds the pump until go is set, so its writes can fall before, during or after the
            // reset.
            while (!go) {}
            for (int i = 0; i < 200; ++i) keep_runtime_log_line("old", old_run);
        });
        go = true;
        const std::uint64_t new_run = reset_runtime_log();
        // Joining before the read means all 200 late writes have been tried. It also has to come
        // before the ASSERT, which returns from the test on failure: destroying a joinable thread
        // ends the process.
        pump.join();
        keep_runtime_log_line("new", new_run);
        const auto kept = get_runtime_launch_logs();
        ASSERT_EQ(kept, (std::vector<std::string>{"new"})) << "round " << round;
    }
}

TEST(RuntimeLogCommands, ReadAndEmptyTheKeptLinesThroughTheDispatcher) {
    const std::uint64_t run = reset_runtime_log();
    keep_runtime_log_line("[STDERR] \"quoted\"", run);
    keep_runtime_log_line("second", run);
    // The answer comes through a future, so get() waits for it; value holds JSON text, not a
    // parsed list.
    const auto read = testing::dispatch_launch_command("get_runtime_launch_logs").get();
    EXPECT_TRUE(read.ok);
    EXPECT_EQ(read.value, R"(["[STDERR] \"quoted\"","second"])");
    EXPECT_EQ(testing::dispatch_launch_command("clear_runtime_launch_logs").get().json(), "null");
    EXPECT_EQ(testing::dispatch_launch_command("get_runtime_launch_logs").get().value, "[]");
}

TEST(OutputBatchThrottle, ManyLinesGiveTheNewestHundredLedByTheNotice) {
    test::RecordingAppHandle app;
    OutputBatch batch;
    for (int i = 1; i <= 150; ++i) queue_output_line(batch, "out " + std::to_string(i));
    EXPECT_EQ(batch.lines.size(), 100U);
    EXPECT_EQ(batch.omitted, 50U);
    emit_launch_log_batch(app, batch);
    queue_output_line(batch, "later");
    emit_launch_log_batch(app, batch);
    emit_launch_log_batch(app, batch);  // empty: nothing sent

    const auto sent = events_named(app, "launch:log-batch");
    ASSERT_EQ(sent.size(), 2U);
    const auto first = nlohmann::json::parse(sent[0].payload_json);
    // The notice comes on top of the hundred kept lines, which makes 101 entries.
    ASSERT_EQ(first.size(), 101U);
    EXPECT_EQ(first[0], "[RUVO] Live log throttled: 50 lines omitted; recent crash logs remain available.");
    EXPECT_EQ(first[1], "out 51");
    EXPECT_EQ(first[100], "out 150");
    // No notice here: the first send also reset the omitted count.
    EXPECT_EQ(sent[1].payload_json, R"(["later"])");
    EXPECT_TRUE(batch.lines.empty());
    EXPECT_EQ(batch.omitted, 0U);
}

}  // namespace
}  // namespace ruvo::launch
