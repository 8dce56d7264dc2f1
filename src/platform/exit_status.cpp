/*
 * Turns the end of a child into a value that holds either an exit code or a signal, and renders it
 * as text or as a Windows-style number. A signal of 0 marks a normal exit, and the accessors and
 * both renderings branch on it. The two free functions supply the name and the number for a
 * signal.
 */
#include "platform/exit_status.hpp"

#include <csignal>
#include <cstring>

#include <sys/wait.h>

#include <fmt/format.h>

namespace ruvo::platform {

ExitStatus ExitStatus::from_wait_status(int status) {
    // Tested first because WEXITSTATUS has a meaning only for a child that exited; it then gives 0
    // to 255.
    if (WIFSIGNALED(status)) return killed(WTERMSIG(status));
    return exited(WEXITSTATUS(status));
}

std::optional<int> ExitStatus::code() const {
    if (signal_ != 0) return std::nullopt;
    return code_;
}

std::optional<int> ExitStatus::signal() const {
    if (signal_ == 0) return std::nullopt;
    return signal_;
}

std::string ExitStatus::text() const {
    if (signal_ == 0) return fmt::format("exit code {}", code_);
    const auto name = signal_name(signal_);
    if (name.empty()) return fmt::format("killed by signal {}", signal_);
    return fmt::format("killed by signal {} ({})", signal_, name);
}

std::uint32_t ExitStatus::windows_code() const {
    if (signal_ != 0) return crash_code_for_signal(signal_);
    // The cast wraps a negative code: -1 becomes 0xFFFFFFFF.
    return static_cast<std::uint32_t>(code_);
}

std::string signal_name(int signal) {
    // glibc gives the name without its prefix, such as "SEGV", and null for a number it cannot
    // name.
    const char* abbreviation = sigabbrev_np(signal);
    if (abbreviation == nullptr) return {};
    return std::string("SIG") + abbreviation;
}

std::uint32_t crash_code_for_signal(int signal) {
    switch (signal) {
        case SIGINT:
        case SIGTERM:
        case SIGHUP: return 0xC000013A;   // STATUS_CONTROL_C_EXIT
        case SIGSEGV: return 0xC0000005;  // STATUS_ACCESS_VIOLATION
        case SIGBUS: return 0xC0000006;   // STATUS_IN_PAGE_ERROR: a mapped file went short
        case SIGILL: return 0xC000001D;   // STATUS_ILLEGAL_INSTRUCTION
        case SIGFPE: return 0xC0000094;   // STATUS_INTEGER_DIVIDE_BY_ZERO
        case SIGABRT: return 0xC0000409;  // STATUS_STACK_BUFFER_OVERRUN, what abort() gives
        // SIGKILL, which is 9, gives 0xE0000009.
        default: return 0xE0000000u + static_cast<std::uint32_t>(signal);
    }
}

}  // namespace ruvo::platform
