/*
 * Checks how the supervisor reacts when the application it runs ends: a normal end is passed on, a
 * crash brings a restart, and three quick crashes in a row end supervision. A test scripts one
 * line per start, runs the supervisor as a process of its own and judges it by exit status,
 * standard error and recorded starts. Several scripts close with a line that must not be reached,
 * so that one start too many shows. The records in the temporary folder outlast a run, so tests
 * that run the supervisor repeatedly clear them in between.
 */
#include "app/roles/crash_supervisor.hpp"

#include <csignal>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/exit_status_print.hpp"

#include "core/launcher_roles.hpp"
#include "platform/pipe.hpp"
#include "support/process_watch.hpp"
#include "supervisor_fixture.hpp"

namespace ruvo::test {
namespace {

using namespace std::chrono_literals;
using platform::ExitStatus;

// Wide enough that a crash at once stays quick on a busy machine.
constexpr auto scaled_window = 4000ms;
constexpr auto short_pause = 20ms;

// Both texts are compared with the whole of standard error, so the wording, the ellipsis character
// and the line end all have to match the supervisor's output exactly.
const std::string segv_restart = "[RUVO] Absturz 0xc0000005, starte neu…\n";
const std::string segv_give_up = "[RUVO] Absturz 0xc0000005 direkt nach dem Start, kein weiterer Neustart.\n";

std::string times(const std::string& text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += text;
    return out;
}

// An end by signal n comes back as exit code 128 + n: raise:2 gives 130, raise:15 gives 143 and
// raise:1 gives 129.
TEST_F(SupervisorTest, NormalEndsPassTheirCodeOnAndStartNothingAgain) {
    struct Case {
        std::string end;
        int code;
    };
    // Exit codes pass through; the polite signals (Ctrl+C, kill, a closed terminal) are normal
    // ends that the supervisor reports as a shell would.
    for (const auto& [end, code] : {Case{"exit:0", 0}, Case{"exit:1", 1}, Case{"exit:101", 101},
                                    Case{"raise:2", 130}, Case{"raise:15", 143}, Case{"raise:1", 129}}) {
        // The record of starts would otherwise still hold the previous case's start, and the count
        // of one below would fail.
        std::filesystem::remove(temp / "starts");
        // Should the supervisor wrongly start the application again, the second line ends it with
        // 55 and both the status and the number of starts differ.
        script({end, "exit:55"});
        const auto output = run(scaled_window, short_pause);
        EXPECT_EQ(output.status, ExitStatus::exited(code)) << end;
        EXPECT_EQ(output.err, "") << end;
        EXPECT_EQ(starts().size(), 1u) << end;
    }
}

// The real window and pause: a crash 5 s after the start is quick, and the third in a row ends
// supervision with the crash's own end.
TEST_F(SupervisorTest, ThirdQuickCrashInARowGivesUp) {
    // The fourth line would be reached only by a restart after the third crash, and would then
    // turn the expected 139 (128 + 11) into 0.
    script({"sleep:5000,raise:11", "sleep:5000,raise:11", "sleep:5000,raise:11", "exit:0"});
    const auto output = run(30s, 500ms);
    EXPECT_EQ(output.status, ExitStatus::exited(128 + SIGSEGV));
    EXPECT_EQ(output.err, times(segv_restart, 2) + segv_give_up);
    const auto started = starts();
    ASSERT_EQ(started.size(), 3u);
    for (std::size_t i = 1; i < started.size(); ++i) {
        // From one start to the next lie the 5000 ms sleep and the 500 ms pause, so at least 5500
        // ms. There is no upper bound, because a busy machine may take longer.
        EXPECT_GE(started[i].at_ms - started[i - 1].at_ms, 5000 + 500) << "no pause before start " << i;
    }
}

TEST_F(SupervisorTest, ARunLongerThanTheWindowStartsTheCountAfresh) {
    // Runs 1 and 2 are quick crashes, and run 3 lasts 5000 ms, beyond the 4000 ms window, which
    // clears the count. Runs 4, 5 and 6 are then the three in a row: five restarts, one giving up,
    // six starts. If the long run itself counted as the first, supervision would end at run 5.
    script({"raise:11", "raise:11", "sleep:5000,raise:11", "raise:11", "raise:11", "raise:11", "exit:0"});
    const auto output = run(scaled_window, short_pause);
    EXPECT_EQ(output.status, ExitStatus::exited(128 + SIGSEGV));
    EXPECT_EQ(output.err, times(segv_restart, 5) + segv_give_up);
    EXPECT_EQ(starts().size(), 6u);
}

TEST_F(SupervisorTest, EveryCrashCodeIsWrittenInHex) {
    // Signal 6 has a code of its own, while signal 9 appears as the last digit of 0xe0000009. Two
    // quick crashes stay below the limit of three, so the third start still happens and its 7
    // comes through.
    script({"raise:6", "raise:9", "exit:7"});
    const auto output = run(scaled_window, short_pause);
    EXPECT_EQ(output.status, ExitStatus::exited(7));
    EXPECT_EQ(output.err,
              "[RUVO] Absturz 0xc0000409, starte neu…\n"
              "[RUVO] Absturz 0xe0000009, starte neu…\n");
}

TEST_F(SupervisorTest, ACrashEndsTheJobAndANormalEndLeavesIt) {
    // After the crash the next start exits normally, so the supervisor ends.
    script({"grandchildren,raise:11", "exit:0"});
    // The status does not matter here; what counts is that the supervisor has ended before the
    // grandchildren are looked at.
    run(scaled_window, short_pause);
    expect_only_breakaway_survived(parse_grandchildren(await_file("grandchildren")));

    // Without this, await_file could return the process ids of the first run, which belong to
    // other grandchildren.
    std::filesystem::remove_all(temp / "grandchildren");
    std::filesystem::remove(temp / "starts");
    script({"grandchildren,exit:0"});
    EXPECT_EQ(run(scaled_window, short_pause).status, ExitStatus::exited(0));
    const auto left = parse_grandchildren(await_file("grandchildren"));
    for (pid_t pid : {left.in_job, left.breakaway, left.own_job}) {
        // A limit of 0 ms asks only whether the process is gone already, as nothing is expected to
        // end it.
        EXPECT_FALSE(ends_within(pid, 0ms)) << "a normal end ended " << pid;
        ::kill(pid, SIGKILL);
        // Waiting after the kill keeps these processes from running on into the next test.
        ends_within(pid, 10s);
    }
}

TEST_F(SupervisorTest, AKilledSupervisorTakesTheApplicationDown) {
    // In the script, ready follows grandchildren, so waiting for it keeps the kill from coming
    // before there is anything to check.
    script({"watch,grandchildren,ready,hang"});
    auto supervisor_process = platform::spawn(supervisor(scaled_window, short_pause));
    ASSERT_TRUE(supervisor_process) << supervisor_process.error();
    await_file("ready");
    ASSERT_TRUE(supervisor_process->kill());
    ASSERT_TRUE(supervisor_process->wait());
    ASSERT_EQ(starts().size(), 1u);
    EXPECT_TRUE(ends_within(starts()[0].pid, 10s)) << "the application outlived its supervisor";
    expect_only_breakaway_survived(parse_grandchildren(await_file("grandchildren")));
}

TEST_F(SupervisorTest, StopSignalsToTheSupervisorReachTheApplication) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // A ready file left by the previous signal would end the wait at once, and the signal
        // could arrive before the new application runs.
        std::filesystem::remove(temp / "ready");
        std::filesystem::remove(temp / "starts");
        script({"ready,hang", "exit:55"});
        auto command = supervisor(scaled_window, short_pause);
        command.stderr_mode = platform::Stdio::pipe;
        auto supervisor_process = platform::spawn(command);
        ASSERT_TRUE(supervisor_process) << supervisor_process.error();
        await_file("ready");
        // The signal goes to the supervisor's process id alone, not to a process group, so the
        // application can be reached only through the supervisor.
        ASSERT_EQ(::kill(supervisor_process->pid(), signal), 0);
        // Reading to the end comes before the wait, so that a child with much to write cannot
        // block on a full pipe. A failed read becomes "?", which cannot pass for empty output.
        EXPECT_EQ(supervisor_process->take_stderr()->read_to_end().value_or("?"), "") << signal;
        EXPECT_EQ(supervisor_process->wait().value_or(ExitStatus::exited(-1)), ExitStatus::exited(128 + signal));
        EXPECT_EQ(starts().size(), 1u) << signal;
    }
}

TEST_F(SupervisorTest, ArgumentsReachTheRestartedApplicationUnchanged) {
    const std::vector<std::string> arguments = {"--flag", "", "not \xff\xfe UTF-8", "rudovevuzeva://join/1", "a b"};
    std::string expected;
    // A zero byte ends each argument, since an argument cannot contain one. The empty argument
    // thus stays visible as a lone zero byte, and "a b" is not mistaken for two.
    for (const auto& argument : arguments) expected += argument + '\0';
    script({"args,raise:11", "args,exit:0"});
    run(scaled_window, short_pause, arguments);
    // Both starts record their arguments, yet the list is expected once, so the comparison relies
    // on the later start replacing the earlier record.
    EXPECT_EQ(TempDir::read(temp / "args"), expected);
    EXPECT_EQ(starts().size(), 2u);
}

TEST_F(SupervisorTest, AFreshLauncherStartsItsApplicationOnlyOnceThePreviousOneHasEnded) {
    script({"exit:0"});
    // The test plays the previous launcher by holding the write end: as long as it is open, the
    // predecessor counts as running.
    auto predecessor = platform::make_pipe();
    ASSERT_TRUE(predecessor) << predecessor.error();
    auto command = supervisor(scaled_window, short_pause);
    // The child gets the read end under the same number, which the environment variable names.
    // Only this end is handed on, because a write end open in the child would keep the pipe from
    // ever reaching its end.
    command.inherited_fds.push_back(predecessor->read.get());
    command.environment.set(core::predecessor_pipe_variable, std::to_string(predecessor->read.get()));
    auto supervisor_process = platform::spawn(command);
    ASSERT_TRUE(supervisor_process) << supervisor_process.error();
    EXPECT_FALSE(supervisor_process->wait_for(500ms).value_or(std::nullopt)) << "it did not wait";
    EXPECT_TRUE(starts().empty());
    // Closing the last write end brings the end of file the supervisor waits for, and only then
    // may the application start.
    predecessor->write.close();
    EXPECT_EQ(supervisor_process->wait().value_or(ExitStatus::exited(-1)), ExitStatus::exited(0));
    EXPECT_EQ(starts().size(), 1u);
}

TEST_F(SupervisorTest, AnApplicationThatCannotStartEndsSupervisionWithCodeOne) {
    platform::Command command;
    // The test executable starts itself again, and the environment variable selects the helper
    // role that supervises a program which does not exist.
    command.program = std::filesystem::read_symlink("/proc/self/exe").string();
    command.environment.set("RUVO_TEST_HELPER", "supervise-missing");
    auto output = platform::run_to_completion(command);
    ASSERT_TRUE(output) << output.error();
    EXPECT_EQ(output->status, ExitStatus::exited(1));
    EXPECT_EQ(output->err,
              "[RUVO] Prozess konnte nicht gestartet werden: No such file or directory (os error 2)\n");
}

}  // namespace
}  // namespace ruvo::test
