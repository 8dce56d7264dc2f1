// The console log's append rules, on the state alone.

#include <gtest/gtest.h>

#include "server/process/console_log.hpp"
#include "server/state/operation_guard.hpp"

namespace ruvo::server {
namespace {

using Lines = std::vector<std::string>;

class ConsoleLogTest : public ::testing::Test {
protected:
    // Copies the lines under the lock, so a test compares them without holding it.
    Lines logs() {
        const auto data = state.data->lock();
        return Lines(data->console_log.begin(), data->console_log.end());
    }
    bool ready() {
        const auto data = state.data->lock();
        return data->ready_seen;
    }
    void set_phase(std::string_view phase) {
        const auto data = state.data->lock();
        data->phase = phase;
    }
    LocalServerState state;
};

TEST_F(ConsoleLogTest, TheReadyLineCountsOnlyWhileStarting) {
    struct Case {
        std::string_view phase;
        std::string line;
        bool ready;
    };
    // Both "Done (" and "For help" must be in the line, in the written case, and the phase must be
    // starting. A line with only the first, or one seen while stopping or running, leaves the flag
    // unset.
    const Case cases[] = {
        {phase::starting, "[12:00:00] [Server thread/INFO]: Done (1.234s)! For help, type \"help\"", true},
        {phase::starting, "For help, Done (", true},  // in any order
        {phase::starting, "Done (1.234s)!", false},
        {phase::starting, "done (1s)! for help", false},  // case as written
        {phase::stopping, "Done (1.234s)! For help, type \"help\"", false},
        {phase::running, "Done (1.234s)! For help, type \"help\"", false},
        // The test sees the whole line although the log keeps 4096 characters of it.
        {phase::starting, std::string(5000, 'x') + "Done ( For help", true},
    };
    for (const auto& c : cases) {
        LocalServerState fresh;
        // Every case gets new data, since a ready flag set by an earlier case would otherwise
        // still be there. The data is shared between copies, so it outlives the local.
        state = fresh;
        set_phase(c.phase);
        // No operation has begun on this state, and its lines are accepted under id 0.
        append_server_log(*state.data, 0, c.line);
        EXPECT_EQ(ready(), c.ready) << c.phase << ": " << c.line.substr(0, 60);
    }
}

TEST_F(ConsoleLogTest, KeepsThreeHundredLinesOfFourThousandCharacters) {
    // The numbers 0 to 304 make 305 lines; the five oldest, 0 to 4, fall out and 5 becomes the
    // first.
    for (int i = 0; i < 305; ++i) append_server_log(*state.data, 0, std::to_string(i));
    auto lines = logs();
    ASSERT_EQ(lines.size(), 300u);
    EXPECT_EQ(lines.front(), "5");
    EXPECT_EQ(lines.back(), "304");

    std::string long_line;
    for (int i = 0; i < 4100; ++i) long_line += "\u00e9";  // cut by characters, not bytes
    append_server_log(*state.data, 0, long_line);
    // 4096 characters of two bytes are 8192 of the 8200 bytes, so the cut falls between
    // characters.
    EXPECT_EQ(logs().back(), long_line.substr(0, 2 * 4096));
}

TEST_F(ConsoleLogTest, LinesOfAnOlderOperationAreDropped) {
    auto first = begin_server_operation(state, phase::starting);
    ASSERT_TRUE(first);
    // The id is read while the first operation still runs, to play a process whose output arrives
    // after the next start.
    const auto old_id = first->operation_id();
    end_server_operation(*first, {}, phase::stopped);
    auto second = begin_server_operation(state, phase::starting);
    ASSERT_TRUE(second);
    // This line carries the old id and is dropped, although the phase is starting again;
    // log_server_line takes no id and its line is kept.
    append_server_log(*state.data, old_id, "from the old process");
    log_server_line(state, "from the current one");
    EXPECT_EQ(logs(), Lines{"from the current one"});
    end_server_operation(*second, {}, phase::stopped);
}

TEST_F(ConsoleLogTest, AFailedStartShowsUnlessAnotherOperationHoldsTheServer) {
    // No operation holds the server yet, so the failure may set the phase and message and add its
    // line, prefixed with [RUVO], to the console.
    fail_server_start(state, "The tunnel port changed. Restore the port used during server setup.");
    {
        // The block releases the lock before logs() takes it again.
        const auto data = state.data->lock();
        EXPECT_EQ(data->phase, phase::error);
        EXPECT_EQ(data->message, "The tunnel port changed. Restore the port used during server setup.");
    }
    EXPECT_EQ(logs(), Lines{"[RUVO] The tunnel port changed. Restore the port used during server setup."});

    // Beginning the installation takes the server and clears the earlier error message, hence the
    // empty message expected below.
    auto other = begin_server_operation(state, phase::installing);
    ASSERT_TRUE(other);
    fail_server_start(state, "late");
    {
        const auto data = state.data->lock();
        EXPECT_EQ(data->phase, phase::installing);
        EXPECT_EQ(data->message, std::nullopt);
    }
    // The one line is still that of the first failure: "late" was not logged, and beginning an
    // operation did not empty the console.
    EXPECT_EQ(logs().size(), 1u);
    end_server_operation(*other, {}, phase::stopped);
}

}  // namespace
}  // namespace ruvo::server
