#pragma once
// The game's two output streams, each read on a thread of its own: lines go to the runtime log
// and, throttled, to the front end as "launch:log-batch".

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/app_handle.hpp"
#include "platform/pipe.hpp"
#include "platform/process.hpp"

namespace ruvo::launch {

inline constexpr std::string_view stderr_line_prefix = "[STDERR] ";
inline constexpr std::string_view routine_lines_notice =
    "[RUVO] Routine successful Friends polling omitted; errors remain visible.";

// Counts a game's running pumps, so that its end can wait for the last lines (a crash trace
// written just before the exit) before the log is collected.
class OutputDrain {
public:
    void pump_started();
    void pump_ended();
    // True when every pump has ended within `limit`.
    bool wait_drained(std::chrono::milliseconds limit);

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    int running_ = 0;
};

struct PumpSettings {
    bool is_stderr = false;
    std::uint64_t generation = 0;  // the run's, from reset_runtime_log
    std::string access_token;      // cut out of every line (see redact_access_token)
};

// Reads `pipe` to its end. Bytes that are not UTF-8 (a console code page, a path in Latin-1)
// are replaced, never a reason to stop: the lines after them may hold the crash. The pump stops
// early only when a newer run has moved the runtime log's generation on.
void pump_game_output(core::AppHandle& app, platform::PipeReader pipe, const PumpSettings& settings);

// Runs pump_game_output on a detached thread; `drain` counts it.
void start_output_pump(std::shared_ptr<core::AppHandle> app, platform::PipeReader pipe, PumpSettings settings,
                       std::shared_ptr<OutputDrain> drain);

// Starts a pump for each piped stream the process still holds.
std::shared_ptr<OutputDrain> start_output_pumps(std::shared_ptr<core::AppHandle> app, platform::Process& process,
                                                std::uint64_t generation, const std::string& access_token);

}  // namespace ruvo::launch
