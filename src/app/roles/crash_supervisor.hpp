#pragma once
// The crash supervisor: the role of the executable without RUVO_CRASH_SUPERVISOR. It never runs
// the application itself; it starts the launcher's executable again as the application (from the
// supervisor executable beside it, see supervisor_beside.hpp), in a job (a
// process group) of its own, waits for it, and starts it again after a crash.
//
// After a crash the job is killed, so whatever the crashed application started in it ends too,
// the jobs it started inside it (installers) included: the supervisor adopts orphans, so what
// the dead application left comes to it. After a normal end the job is left alone. The application holds the read end of a pipe whose
// write end only the supervisor has: when the supervisor dies, the application sees the end of
// the pipe and ends its job (see supervisor_watch.hpp).
//
// Exit codes: a normal end passes the application's exit code on; an application ended by
// SIGINT, SIGTERM or SIGHUP (a normal end) and one that crashed for the third time in a row
// give 128 plus the signal's number, as a shell reports a death by signal; the supervisor's own
// failures give 1.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.hpp"

namespace ruvo::app {

struct SupervisorOptions {
    // A crash of a run shorter than this is a quick crash; the third in a row ends supervision.
    std::chrono::milliseconds quick_crash_window{30'000};
    std::chrono::milliseconds restart_pause{500};
};

// The application's command: `executable` with `arguments` unchanged, the own environment plus
// RUVO_CRASH_SUPERVISOR=1, the own working folder and streams, leading a new job. With a
// liveness pipe, its read end is passed on and named in RUVO_SUPERVISOR_PIPE.
platform::Command application_command(const std::filesystem::path& executable,
                                      std::vector<std::string> arguments, int liveness_fd = -1);

// Starts `application` (whose placement must be new_job), restarting it after crashes, and
// gives the code the supervisor ends with. Messages go to standard error. Takes SIGINT, SIGTERM
// and SIGHUP for the whole process (see stop_signals.hpp), so call it before any thread starts.
int supervise(platform::Command application, const SupervisorOptions& options = {});

// supervise() with `executable` and these arguments (the own ones less the program name), once
// the launcher this one replaces after an update has ended (see predecessor.hpp).
int supervise_executable(const std::filesystem::path& executable, std::vector<std::string> arguments,
                         const SupervisorOptions& options = {});

// supervise_executable() with this executable.
int supervise_self(std::vector<std::string> arguments, const SupervisorOptions& options = {});

// The role's entry: supervises with the standard options and ends the process with the code.
[[noreturn]] void run_crash_supervisor(int argc, char** argv);

}  // namespace ruvo::app
