// The exit's end of the ffmpeg and ffprobe runs: a run in flight is killed with everything it
// started and reaped, and one that begins while the exit holds the runs is killed at once.

#include "desktop/video_tools.hpp"

#include <sys/stat.h>

#include <fstream>
#include <future>
#include <sstream>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"

namespace ruvo::desktop {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Running, not a zombie waiting for a parent that may never reap it.
bool is_running(int pid) {
    std::ifstream stat(fmt::format("/proc/{}/stat", pid));
    std::string line;
    if (!std::getline(stat, line)) return false;
    const auto state = line.substr(line.rfind(')') + 2, 1);
    return state != "Z" && state != "X";
}

class ToolRunsAtExit : public test::TempDirTest {
protected:
    // A tool that starts a child of its own, tells its two pids through the FIFO (the latch: the
    // test's read returns once the tool runs), then waits for good.
    VideoTools hanging_tools() {
        const fs::path folder = temp / "bin";
        fs::create_directories(folder);
        EXPECT_EQ(::mkfifo(latch.c_str(), 0600), 0);
        test::write_script(folder / "ffmpeg",
                           fmt::format("sleep 600 &\necho \"$$ $!\" > '{}'\nwait", latch.string()));
        auto tools = find_video_tools(folder.string());
        EXPECT_TRUE(tools);
        tools->time_limit = 10min;  // never the reason a run ends here
        return *tools;
    }
    std::pair<int, int> started_pids() const {
        std::ifstream fifo(latch);  // blocks until the tool has opened its end
        int tool = 0, child = 0;
        fifo >> tool >> child;
        return {tool, child};
    }
    const fs::path latch = temp / "started";
};

TEST_F(ToolRunsAtExit, ARunInFlightEndsWithItsChildAndOneStartedMeanwhileIsKilledAtOnce) {
    const VideoTools tools = hanging_tools();
    auto running = std::async(std::launch::async, [&] { return run_tool(tools, tools.ffmpeg, {"-i", "x"}); });
    const auto [tool, child] = started_pids();
    ASSERT_TRUE(is_running(tool));
    ASSERT_TRUE(is_running(child));
    {
        const ToolRunsEnded ended;
        EXPECT_TRUE(ended.all_reaped());
        // Reaped by the time the exit goes on (not even a zombie is left), its own child killed
        // with it.
        EXPECT_FALSE(fs::exists(fmt::format("/proc/{}", tool)));
        EXPECT_TRUE(test::wait_until([child] { return !is_running(child); }));
        const ToolRun run = running.get();
        EXPECT_EQ(run.end, ToolRun::End::failed);
        EXPECT_EQ(run.status, "signal: 9 (SIGKILL)");

        // The exit's drain may still start one: it does not get to run on.
        const ToolRun late = run_tool(tools, tools.ffmpeg, {"-i", "y"});
        EXPECT_EQ(late.end, ToolRun::End::failed);
        EXPECT_EQ(late.status, "signal: 9 (SIGKILL)");
    }

    // A launcher started again in the same process runs its tools as before.
    test::write_script(tools.ffmpeg, "echo again");
    const ToolRun again = run_tool(tools, tools.ffmpeg, {});
    EXPECT_EQ(again.end, ToolRun::End::finished);
    EXPECT_EQ(again.out, "again\n");
}

}  // namespace
}  // namespace ruvo::desktop
