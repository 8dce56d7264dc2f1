#pragma once
// Starting child processes: the one way the launcher runs the game, the local server, Java
// probes, installer processors, ffmpeg and the converter tools.
//
// A child gets an argument vector, never a command line for a shell. Its handle kills it and
// reaps it when it goes, unless it was detached, so no child outlives its purpose by accident
// and no zombie is left behind. The launcher must not set SIGCHLD to SIG_IGN: the kernel would
// then reap children itself and no exit status could be read.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "core/result.hpp"
#include "platform/environment.hpp"
#include "platform/exit_status.hpp"
#include "platform/job.hpp"
#include "platform/pipe.hpp"

namespace ruvo::platform {

namespace detail {
struct ChildState;
}

enum class Stdio {
    inherit,  // the parent's own stream
    null,     // /dev/null
    pipe,     // a pipe whose other end the handle holds
    file,     // Command::output_file, for stdout and stderr
};

struct Command {
    // A path, or a bare name looked up in this process's PATH. It is also the child's argv[0].
    // A relative path is taken from the working folder, where the exec happens.
    std::string program;
    // argv[1..], passed byte for byte.
    std::vector<std::string> args;
    Environment environment;
    std::optional<std::filesystem::path> working_folder;  // none: this process's
    Stdio stdin_mode = Stdio::inherit;
    Stdio stdout_mode = Stdio::inherit;
    Stdio stderr_mode = Stdio::inherit;
    JobPlacement placement = JobPlacement::in_job;
    // Descriptors of this process that the child keeps at the same numbers. Every other
    // descriptor the launcher opens is close-on-exec and stays behind.
    std::vector<int> inherited_fds;
    // An open descriptor of this process that the streams set to Stdio::file write into; stdout
    // and stderr may share it (a log of both). The caller keeps it open until spawn returns.
    int output_file = -1;
};

class Process {
public:
    ~Process();  // kills (the whole job when the child leads one) and reaps, unless detached
    Process(Process&&) noexcept;
    Process& operator=(Process&&) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const;
    // The child's pidfd, readable once it has ended, for the caller's own event loop; -1 where
    // the kernel has none. It stays the handle's: a caller that keeps it takes a dup.
    int pidfd() const;

    // The parent's ends of the piped streams, each given out once.
    std::optional<PipeWriter> take_stdin();
    std::optional<PipeReader> take_stdout();
    std::optional<PipeReader> take_stderr();

    // Waits for the end and reaps. Once ended, every call gives the same status.
    Result<ExitStatus> wait();
    // The status when the child ends within `time_limit`, else nothing.
    Result<std::optional<ExitStatus>> wait_for(std::chrono::milliseconds time_limit);
    // The status when the child has ended, else nothing, without waiting.
    Result<std::optional<ExitStatus>> try_wait();

    // Signals the child, or its whole job when it leads one (new job or breakaway). A child
    // that has already been reaped is left alone. Safe to call while another thread waits.
    Result<void> send_signal(int signal);
    // Signals the child alone, whether or not it leads a job; as send_signal otherwise.
    Result<void> signal_alone(int signal);
    Result<void> kill() { return send_signal(SIGKILL); }
    Result<void> terminate() { return send_signal(SIGTERM); }

    // Lets the child run on after the handle goes; it is still reaped when it ends.
    void detach();

private:
    explicit Process(std::unique_ptr<detail::ChildState> state);
    friend Result<Process> spawn(const Command& command);
    Result<detail::ChildState*> state() const;
    Result<void> signal_child(int signal, bool whole_job);
    void end_child();

    std::unique_ptr<detail::ChildState> state_;
    std::optional<PipeWriter> stdin_;
    std::optional<PipeReader> stdout_;
    std::optional<PipeReader> stderr_;
};

// Starts the command. A program that cannot be run gives the system's reason, as in
// "No such file or directory (os error 2)".
Result<Process> spawn(const Command& command);

}  // namespace ruvo::platform
