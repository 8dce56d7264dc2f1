#pragma once
// How a child process ended: with an exit code or by a signal.

#include <cstdint>
#include <optional>
#include <string>

namespace ruvo::platform {

class ExitStatus {
public:
    static ExitStatus exited(int code) { return ExitStatus(code, 0); }
    static ExitStatus killed(int signal) { return ExitStatus(0, signal); }
    // From the status word that waitpid() fills in.
    static ExitStatus from_wait_status(int status);

    std::optional<int> code() const;
    std::optional<int> signal() const;
    bool is_success() const { return signal_ == 0 && code_ == 0; }

    // "exit code 3", "killed by signal 11 (SIGSEGV)", "killed by signal 40".
    std::string text() const;

    // The end as the crash supervisor reasons about it, in the style of a Windows exit status:
    // the exit code itself, or crash_code_for_signal() for a death by signal.
    std::uint32_t windows_code() const;

    bool operator==(const ExitStatus&) const = default;

private:
    ExitStatus(int code, int signal) : code_(code), signal_(signal) {}
    int code_;
    int signal_;  // 0 when the process exited
};

// "SIGSEGV" for 11; empty for a signal without a name (the real-time ones).
std::string signal_name(int signal);

// The Windows-style status that stands for a death by `signal`. SIGINT, SIGTERM and SIGHUP
// (someone asked the process to stop) give 0xC000013A, the status of a Ctrl+C exit, which is a
// normal end. The faults map to the Windows status of the same fault (SIGSEGV to 0xC0000005 and
// so on), and every other signal to 0xE0000000 plus its number: an error status all the same.
std::uint32_t crash_code_for_signal(int signal);

}  // namespace ruvo::platform
