/*
 * Checks how the end of a process is represented: as an exit code or a signal, as text, and as a
 * Windows status. The expected values are tied to Linux, whose signal numbers and wait status
 * words the cases use.
 */
#include "platform/exit_status.hpp"

#include <csignal>

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "support/exit_status_print.hpp"
namespace ruvo::platform {
namespace {

TEST(ExitStatus, TextNamesTheCodeOrTheSignal) {
    struct Case {
        ExitStatus status;
        const char* text;
        bool success;
    };
    // Only exit code 0 counts as success. Real-time signals have no name in the text, and the 40
    // assumes that `SIGRTMIN` is 34, as glibc has it.
    const Case cases[] = {
        {ExitStatus::exited(0), "exit code 0", true},
        {ExitStatus::exited(3), "exit code 3", false},
        {ExitStatus::exited(255), "exit code 255", false},
        {ExitStatus::killed(SIGKILL), "killed by signal 9 (SIGKILL)", false},
        {ExitStatus::killed(SIGSEGV), "killed by signal 11 (SIGSEGV)", false},
        {ExitStatus::killed(SIGRTMIN + 6), "killed by signal 40", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.status.text(), c.text);
        EXPECT_EQ(c.status.is_success(), c.success) << c.text;
    }
}

TEST(ExitStatus, ReadsTheWaitStatusWord) {
    // Status words as the kernel builds them: code in the second byte, signal in the first.
    EXPECT_EQ(ExitStatus::from_wait_status(7 << 8), ExitStatus::exited(7));
    EXPECT_EQ(ExitStatus::from_wait_status(SIGABRT), ExitStatus::killed(SIGABRT));
    // The 0x80 bit says that a core was dumped. It must be masked off: 11 | 0x80 is 139, yet the
    // signal is still 11.
    EXPECT_EQ(ExitStatus::from_wait_status(SIGSEGV | 0x80), ExitStatus::killed(SIGSEGV));
    EXPECT_EQ(ExitStatus::killed(SIGTERM).signal(), SIGTERM);
    // A status holds a code or a signal, and the other one is absent, not 0, which would read as a
    // successful exit.
    EXPECT_EQ(ExitStatus::killed(SIGTERM).code(), std::nullopt);
    EXPECT_EQ(ExitStatus::exited(0).signal(), std::nullopt);
}

TEST(CrashCodeForSignal, MapsSignalsToWindowsStatuses) {
    struct Case {
        int signal;
        std::uint32_t code;
    };
    // Signals with no mapping of their own get 0xE0000000 plus their number: SIGKILL is 9 and
    // gives 0xE0000009, SIGPIPE is 13 and gives 0xE000000D, and `SIGRTMIN` + 1 is 35, or 0x23.
    const Case cases[] = {
        {SIGINT, 0xC000013A},  {SIGTERM, 0xC000013A}, {SIGHUP, 0xC000013A},
        {SIGSEGV, 0xC0000005}, {SIGBUS, 0xC0000006},  {SIGILL, 0xC000001D},
        {SIGFPE, 0xC0000094},  {SIGABRT, 0xC0000409}, {SIGKILL, 0xE0000009},
        {SIGPIPE, 0xE000000D}, {SIGQUIT, 0xE0000003}, {SIGRTMIN + 1, 0xE0000023},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(crash_code_for_signal(c.signal), c.code) << signal_name(c.signal);
        EXPECT_EQ(ExitStatus::killed(c.signal).windows_code(), c.code);
    }
}

TEST(CrashCodeForSignal, OnlyTheStopRequestsLookLikeANormalEnd) {
    // The supervisor's rule: below 0xC0000000, or exactly 0xC000013A, is a normal end.
    auto normal_end = [](std::uint32_t code) { return code < 0xC0000000 || code == 0xC000013A; };
    // Goes through the numbers between the listed cases too, so a signal without its own mapping
    // must also land at or above 0xC0000000 and count as a crash.
    for (int signal = 1; signal < SIGRTMAX; ++signal) {
        const bool asked_to_stop = signal == SIGINT || signal == SIGTERM || signal == SIGHUP;
        EXPECT_EQ(normal_end(crash_code_for_signal(signal)), asked_to_stop) << signal;
    }
    // An ordinary exit code passes through unchanged.
    EXPECT_EQ(ExitStatus::exited(101).windows_code(), 101u);
}

}  // namespace
}  // namespace ruvo::platform
