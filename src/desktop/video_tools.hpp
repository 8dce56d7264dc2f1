#pragma once
// The system's ffmpeg and ffprobe, found on PATH and never fetched: a program downloaded at run
// time would be run without any check of where it came from.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "platform/exit_status.hpp"

namespace ruvo::desktop {

// How long one ffmpeg or ffprobe run may take before it is killed: a truncated or hostile file
// can make a decoder hang, and the blocking pool it would hold is shared with every file job.
inline constexpr std::chrono::milliseconds default_tool_time_limit{20'000};

struct VideoTools {
    std::filesystem::path ffmpeg;
    std::optional<std::filesystem::path> ffprobe;  // when it lies in ffmpeg's folder
    std::chrono::milliseconds time_limit = default_tool_time_limit;
};

// ffmpeg from the first folder of a PATH-style list ("/usr/bin:/bin") that holds an executable
// file of that name, with ffprobe from the same folder when it is there. Empty and relative
// entries are skipped, so the working folder is never searched.
std::optional<VideoTools> find_video_tools(std::string_view search_path);

// find_video_tools over this process's PATH, once per process; nothing when ffmpeg is missing.
const std::optional<VideoTools>& system_video_tools();

// How one tool run ended.
struct ToolRun {
    enum class End { finished, failed, timed_out } end = End::failed;
    std::string out;     // standard output of a run that exited successfully
    std::string status;  // how the child ended (tool_status_text); empty when it never started
    std::string error;   // why it could not be started
};

// "exit code: 3", "exit code: 0xc0000005" for a code with its top bit set, "signal: 9 (SIGKILL)".
std::string tool_status_text(const platform::ExitStatus& status);

// Runs `program` with `args`, standard input empty, both outputs captured, within the tools'
// time limit; past it the child is killed. `finished` only for exit code 0. The child leads a
// process group of its own, so a kill ends whatever it started too (a wrapper script's ffmpeg).
ToolRun run_tool(const VideoTools& tools, const std::filesystem::path& program, std::vector<std::string> args);

// While one is held, no tool run outlives the launcher: the runs in flight have had their
// process groups killed and been reaped when it is made, and every run that begins while it is
// held is killed at once (the exit drains the blocking pool, which may still start a poster).
// The exit takes one before the runtime stops; a later start of the runtime in the same
// process runs tools again once it is gone.
class ToolRunsEnded {
public:
    ToolRunsEnded();
    ~ToolRunsEnded();
    ToolRunsEnded(const ToolRunsEnded&) = delete;
    ToolRunsEnded& operator=(const ToolRunsEnded&) = delete;
    // False when a run was still not reaped within the bound of the waiting.
    bool all_reaped() const { return all_reaped_; }

private:
    bool all_reaped_ = true;
};

}  // namespace ruvo::desktop
