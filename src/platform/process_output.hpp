#pragma once
// Reading a child's output while it runs: whole, or line by line as it comes.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "platform/exit_status.hpp"
#include "platform/process.hpp"

namespace ruvo::platform {

struct RunOptions {
    std::optional<std::string> input;  // written to the child's stdin; without it, stdin is null
    // When the child has not ended by then, it is killed (its whole job when it leads one).
    std::optional<std::chrono::milliseconds> time_limit;
    // Hears the running child right after the start, and nullptr just before its handle goes
    // (reaped by then, or killed and reaped by the handle), so that another thread may kill it
    // meanwhile (Process::kill is safe while the run waits).
    std::function<void(Process*)> watch;
};

struct CapturedOutput {
    ExitStatus status;
    std::string out;
    std::string err;
    bool timed_out = false;
};

// Runs the command to its end with stdout and stderr piped, reading both at once so that a
// child filling one pipe while the launcher waits on the other cannot stall.
Result<CapturedOutput> run_to_completion(Command command, const RunOptions& options = {});

struct LineHandlers {
    std::function<void(std::string_view)> on_stdout_line;
    std::function<void(std::string_view)> on_stderr_line;
};

struct StreamedEnd {
    ExitStatus status;
    bool timed_out = false;
};

// Hands each line of the child's piped stdout and stderr to its handler as it arrives (see
// LineSplitter), on this thread, until both pipes end; then waits for the child. Another thread
// may kill the process meanwhile to end the stream. Streams that are not piped are skipped.
Result<StreamedEnd> stream_lines(Process& process, const LineHandlers& handlers,
                                 std::optional<std::chrono::milliseconds> time_limit = {});

}  // namespace ruvo::platform
