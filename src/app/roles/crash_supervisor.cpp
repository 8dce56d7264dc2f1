#include "app/roles/crash_supervisor.hpp"

#include <cstdio>
#include <cstdlib>

#include <sys/wait.h>

#include <fmt/format.h>

#include "app/roles/crash_counter.hpp"
#include "app/roles/predecessor.hpp"
#include "app/roles/stop_signals.hpp"
#include "core/launcher_roles.hpp"
#include "platform/job.hpp"
#include "platform/pipe.hpp"

namespace ruvo::app {
namespace {

using Clock = std::chrono::steady_clock;
using platform::ExitStatus;

constexpr int own_failure_code = 1;

void say(std::string_view line) {
    fmt::print(stderr, "{}\n", line);
    std::fflush(stderr);
}

int exit_code_for(const ExitStatus& status) {
    if (auto code = status.code()) return *code;
    return 128 + status.signal().value_or(0);
}

// Blocks until the child has ended and leaves it unreaped: while it is a zombie, the id of its
// job cannot pass to another process group, so killing the job reaches only what it left. The
// orphans that came here meanwhile are reaped as they end.
Result<ExitStatus> wait_unreaped(pid_t pid) {
    while (true) {
        siginfo_t info{};
        if (::waitid(P_ALL, 0, &info, WEXITED | WNOWAIT) == 0) {
            if (info.si_pid != pid) {
                (void)::waitpid(info.si_pid, nullptr, WNOHANG);
                continue;
            }
            if (info.si_code == CLD_EXITED) return ExitStatus::exited(info.si_status);
            return ExitStatus::killed(info.si_status);
        }
        if (errno != EINTR) return os_error();
    }
}

}  // namespace

platform::Command application_command(const std::filesystem::path& executable,
                                      std::vector<std::string> arguments, int liveness_fd) {
    platform::Command command;
    command.program = executable.string();
    command.args = std::move(arguments);
    command.environment.set(core::crash_supervisor_variable, "1");
    command.placement = platform::JobPlacement::new_job;
    if (liveness_fd >= 0) {
        command.environment.set(core::supervisor_pipe_variable, std::to_string(liveness_fd));
        command.inherited_fds.push_back(liveness_fd);
    }
    return command;
}

int supervise(platform::Command application, const SupervisorOptions& options) {
    auto& stops = StopSignalForwarder::start();
    // What the application leaves when it dies comes here, so that a crash can end it all.
    (void)platform::adopt_orphans();
    CrashCounter counter(options.quick_crash_window);
    while (true) {
        auto child = platform::spawn(application);
        if (!child) {
            say(fmt::format("[RUVO] Prozess konnte nicht gestartet werden: {}", child.error()));
            return own_failure_code;
        }
        const auto started = Clock::now();
        stops.set_target(&*child);
        const auto status = wait_unreaped(child->pid());
        stops.set_target(nullptr);
        if (!status) {
            say(fmt::format("[RUVO] Prozess ließ sich nicht beobachten: {}", status.error()));
            return own_failure_code;
        }
        if (!is_crash(*status)) {
            (void)child->wait();  // reaped, so the handle leaves the job alone
            return exit_code_for(*status);
        }
        (void)child->kill();  // the whole job
        // And the jobs inside it, which the dead application's children led: they came here.
        platform::kill_child_jobs();
        (void)child->wait();
        const std::uint32_t code = status->windows_code();
        if (counter.on_crash(Clock::now() - started) == CrashVerdict::give_up) {
            say(fmt::format("[RUVO] Absturz {:#x} direkt nach dem Start, kein weiterer Neustart.", code));
            return exit_code_for(*status);
        }
        say(fmt::format("[RUVO] Absturz {:#x}, starte neu…", code));
        if (const auto stop = stops.wait_for_stop(options.restart_pause)) return 128 + *stop;
    }
}

int supervise_executable(const std::filesystem::path& executable, std::vector<std::string> arguments,
                         const SupervisorOptions& options) {
    await_predecessor();
    // Without the pipe the application runs unwatched, as it would without a job.
    auto liveness = platform::make_pipe();
    const int read_end = liveness ? liveness->read.get() : -1;
    return supervise(application_command(executable, std::move(arguments), read_end), options);
}

int supervise_self(std::vector<std::string> arguments, const SupervisorOptions& options) {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        say(fmt::format("[RUVO] Eigener Pfad unbekannt: {}", os_error_text(error.value())));
        return own_failure_code;
    }
    return supervise_executable(executable, std::move(arguments), options);
}

void run_crash_supervisor(int argc, char** argv) {
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::exit(supervise_self(std::move(arguments)));
}

}  // namespace ruvo::app
