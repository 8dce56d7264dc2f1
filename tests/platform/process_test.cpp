/*
 * Exercises the whole life of a child process: how its arguments, environment, folder, descriptors
 * and signal state reach it, how it is waited for, killed, detached or dropped, and how its
 * streams behave. Most children are the test executable itself in a helper mode that reports what
 * it received through its output or exit code. Tests that need just the result go through run,
 * while those about the handle call spawn and keep the process in a scope, since the end of that
 * scope is itself under test.
 */
#include "platform/process.hpp"

#include <csignal>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "support/exit_status_print.hpp"
#include "child_helper.hpp"
#include "platform/process_output.hpp"
#include "platform/unique_fd.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::helper_command;

// Suits text in which a NUL closes every item, as neither an argument nor an environment entry can
// hold one. "a\0\0b\0" gives "a", "" and "b". Text after the last NUL is dropped, and empty text
// gives no items.
std::vector<std::string> split_at_nul(const std::string& text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1) {
        items.push_back(text.substr(start, end - start));
    }
    return items;
}

// A failed start is recorded as a test failure, yet the caller still gets a result, with exit code
// -1 and empty output, so that its own checks can go on without touching an absent value.
CapturedOutput run(const Command& command) {
    auto output = run_to_completion(command);
    if (!output) ADD_FAILURE() << output.error();
    return output.value_or(CapturedOutput{ExitStatus::exited(-1), "", "", false});
}

// A process that has ended but is not yet reaped keeps its entry in /proc, so false means gone and
// reaped, not merely dead.
bool is_in_proc(pid_t pid) { return fs::exists(fs::path("/proc") / std::to_string(pid)); }

class ProcessTest : public test::TempDirTest {};

TEST_F(ProcessTest, ArgumentsArriveByteForByteWithoutAShell) {
    // Three of the arguments would create this file if a shell ever read them. Its absence at the
    // end is the proof that none did.
    const auto marker = temp / "marker";
    const std::vector<std::string> args = {
        "with space", "\"double\"", "'single'", "", "$(touch " + marker.string() + ")",
        "`touch " + marker.string() + "`", "; touch " + marker.string(), "*", "a\\b", "\t\n",
        "\xff\xfe\x80 not utf-8", "--flag=value",
    };
    const auto output = run(helper_command("args", args));
    EXPECT_EQ(split_at_nul(output.out), args);
    EXPECT_TRUE(output.status.is_success()) << output.status.text();
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(ProcessTest, BareProgramNamesAreLookedUpOnPath) {
    // After -c and its script, sh takes the next argument as $0, so the echoed "named" shows that
    // the arguments arrived in order.
    const auto output = run(Command{.program = "sh", .args = {"-c", "echo $0; exit 4", "named"}});
    EXPECT_EQ(output.status, ExitStatus::exited(4));
    EXPECT_EQ(output.out, "named\n");
}

TEST_F(ProcessTest, StartFailuresGiveTheReason) {
    const auto marker = temp / "marker";
    // Has a #! line but is not made executable, which is the opposite of the script below.
    const auto not_executable = temp.write("plain", "#!/bin/sh\n");
    // Executable but without a #! line, so the kernel refuses the format. A start through execvp
    // would then run it with sh and create the marker.
    const auto no_interpreter = temp.write("script", "touch " + marker.string() + "\n");
    fs::permissions(no_interpreter, fs::perms::owner_all);
    auto bad_variable = helper_command("exit:0");
    // The first "=" ends a variable's name, so this pair would reach the child as A with the value
    // "B=c".
    bad_variable.environment.set("A=B", "c");
    auto bad_folder = helper_command("exit:0");
    bad_folder.working_folder = temp / "missing";

    struct Case {
        Command command;
        std::string error;
    };
    // The argument with a NUL is built with its length of 3, since a plain literal would end at
    // the NUL and pass as "a". The folder given as a program exists, so it fails for permission
    // and not as missing.
    const Case cases[] = {
        {{.program = "/nonexistent/program"}, "No such file or directory (os error 2)"},
        {{.program = "ruvo-no-such-program"}, "No such file or directory (os error 2)"},
        {{.program = temp.path().string()}, "Permission denied (os error 13)"},
        {{.program = not_executable.string()}, "Permission denied (os error 13)"},
        // Never handed to a shell as a fallback.
        {{.program = no_interpreter.string()}, "Exec format error (os error 8)"},
        {{.program = ""}, "There is no program to start."},
        {{.program = "sh", .args = {std::string("a\0b", 3)}},
         "A program argument holds a NUL byte."},
        {bad_variable, "\"A=B\" cannot be the name of an environment variable."},
        {bad_folder, "The working folder " + (temp / "missing").string() +
                         " cannot be used: No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        auto process = spawn(c.command);
        ASSERT_FALSE(process) << c.command.program;
        EXPECT_EQ(process.error(), c.error) << c.command.program;
    }
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(ProcessTest, EnvironmentIsGivenWholeOrChanged) {
    test::ScopedEnv kept("RUVO_PARENT_KEPT", "parent");
    test::ScopedEnv removed("RUVO_PARENT_REMOVED", "parent");

    auto whole = helper_command("env");
    // An exact environment inherits nothing, so the helper variable has to be listed too. Without
    // it the child would run the test suite instead of acting as a helper.
    whole.environment = Environment::exactly({{test::helper_variable, "env"}, {"ONLY", "this"}});
    EXPECT_EQ(split_at_nul(run(whole).out),
              (std::vector<std::string>{"RUVO_TEST_HELPER=env", "ONLY=this"}));

    auto changed = helper_command("env");
    // These changes go on top of the inherited environment: one new name, one replaced value and
    // one removal.
    changed.environment.set("RUVO_CHILD", "child").set("RUVO_PARENT_KEPT", "changed");
    changed.environment.unset("RUVO_PARENT_REMOVED");
    const auto entries = split_at_nul(run(changed).out);
    // Counting tells a replaced variable from one that was appended: the new value must be there
    // once and the old one not at all.
    auto count = [&](const char* entry) { return std::ranges::count(entries, entry); };
    EXPECT_EQ(count("RUVO_CHILD=child"), 1);
    EXPECT_EQ(count("RUVO_PARENT_KEPT=changed"), 1);
    EXPECT_EQ(count("RUVO_PARENT_KEPT=parent"), 0);
    EXPECT_EQ(count("RUVO_PARENT_REMOVED=parent"), 0);
    // PATH was not touched, so it has to arrive with the parent's value.
    EXPECT_GT(count((std::string("PATH=") + std::getenv("PATH")).c_str()), 0);
}

TEST_F(ProcessTest, WorkingFolderIsTheChildsOnly) {
    fs::create_directories(temp / "sub folder");
    auto command = helper_command("cwd");
    command.working_folder = temp / "sub folder";
    // The system reports the current folder with symbolic links resolved, so the expected path has
    // to be made canonical if the temporary folder lies behind one.
    EXPECT_EQ(run(command).out, fs::canonical(temp / "sub folder").string());
    // A second child, given no folder, shows that the first one's did not stick to the parent.
    EXPECT_EQ(run(helper_command("cwd")).out, fs::current_path().string());
}

TEST_F(ProcessTest, ReportsExitCodesAndDeathsBySignal) {
    struct Case {
        std::string mode;
        ExitStatus status;
    };
    // 255 is the largest code that fits in the eight bits a parent gets to see. The signal cases
    // must come back as deaths by signal and not as exit codes.
    const Case cases[] = {
        {"exit:0", ExitStatus::exited(0)},
        {"exit:3", ExitStatus::exited(3)},
        {"exit:255", ExitStatus::exited(255)},
        {"raise:11", ExitStatus::killed(SIGSEGV)},
        {"raise:6", ExitStatus::killed(SIGABRT)},
        {"raise:2", ExitStatus::killed(SIGINT)},
    };
    for (const auto& c : cases) {
        auto process = spawn(helper_command(c.mode));
        ASSERT_TRUE(process) << process.error();
        auto status = process->wait();
        ASSERT_TRUE(status) << status.error();
        EXPECT_EQ(status->text(), c.status.text()) << c.mode;
        // The status stays once the child is reaped.
        EXPECT_EQ(process->wait().value_or(ExitStatus::exited(-1)), c.status);
        EXPECT_EQ(process->try_wait().value_or(std::nullopt), c.status);
    }
}

TEST_F(ProcessTest, WaitForGivesUpAtItsLimitAndKillEndsTheChild) {
    auto process = spawn(helper_command("sleep:60000"));
    ASSERT_TRUE(process) << process.error();
    // The outcome has two layers: the call can fail, and a successful call can find the child
    // still running. The fallback of -1 keeps a failed call from passing as "still running".
    EXPECT_EQ(process->try_wait().value_or(ExitStatus::exited(-1)), std::nullopt);
    EXPECT_EQ(process->wait_for(50ms).value_or(ExitStatus::exited(-1)), std::nullopt);
    ASSERT_TRUE(process->kill());
    // Here a status is expected, so the fallback is turned round: a failed wait reads as "still
    // running" and fails the comparison.
    EXPECT_EQ(process->wait_for(60s).value_or(std::nullopt), ExitStatus::killed(SIGKILL));
    // Ended and reaped: further signals are no error and reach nobody.
    EXPECT_TRUE(process->terminate());
}

TEST_F(ProcessTest, TerminateFromAnotherThreadEndsAWait) {
    auto process = spawn(helper_command("sleep:60000"));
    ASSERT_TRUE(process) << process.error();
    // The pause gives the main thread time to enter the wait. The thread is declared after the
    // process, so it is joined before the handle it uses is destroyed.
    std::jthread stopper([&] {
        std::this_thread::sleep_for(20ms);
        EXPECT_TRUE(process->terminate());
    });
    EXPECT_EQ(process->wait().value_or(ExitStatus::exited(-1)), ExitStatus::killed(SIGTERM));
}

TEST_F(ProcessTest, DroppingTheHandleKillsAndReaps) {
    for (auto placement : {JobPlacement::in_job, JobPlacement::new_job, JobPlacement::breakaway}) {
        auto command = helper_command("sleep:60000");
        command.placement = placement;
        // Kept outside the scope, as the handle is gone when the checks need the pid.
        pid_t pid = -1;
        {
            auto process = spawn(command);
            ASSERT_TRUE(process) << process.error();
            pid = process->pid();
            ASSERT_TRUE(is_in_proc(pid));
        }
        int raw = 0;
        // ECHILD means that this process has no such child any more. Had the handle killed without
        // reaping, waitpid would return the pid, or 0 while the child was still dying.
        EXPECT_EQ(::waitpid(pid, &raw, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
        EXPECT_FALSE(is_in_proc(pid)) << "left as a zombie";
    }
}

TEST_F(ProcessTest, DetachedChildRunsOnAndIsReapedWhenItEnds) {
    auto command = helper_command("sleep:300");
    command.placement = JobPlacement::breakaway;
    pid_t pid = -1;
    {
        auto process = spawn(command);
        ASSERT_TRUE(process) << process.error();
        pid = process->pid();
        process->detach();
    }
    // Signal 0 delivers nothing and just asks whether the process exists. The child sleeps for 300
    // ms, so it should still be there right after its handle has gone.
    EXPECT_EQ(::kill(pid, 0), 0);
    // Polls for at most 2000 times 10 ms, about 20 seconds, and stops once the entry is gone. The
    // test never waits for the pid itself, so the reaping has to happen without its help.
    for (int i = 0; i < 2000 && is_in_proc(pid); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(is_in_proc(pid)) << "not reaped";
}

TEST_F(ProcessTest, ChildKeepsOnlyTheDescriptorsItIsGiven) {
    auto pipe = make_pipe();
    ASSERT_TRUE(pipe) << pipe.error();
    // Opened as libraries open theirs, without close-on-exec, and above the pipe's.
    int plain_ends[2];
    ASSERT_EQ(::pipe(plain_ends), 0);
    const UniqueFd plain_read(plain_ends[0]);
    const UniqueFd plain_write(plain_ends[1]);
    for (const int fd : {pipe->write.get(), plain_write.get()}) {
        // Read before the runs and compared after each, since handing a descriptor to a child must
        // not alter its close-on-exec flag in the parent.
        const int flags = ::fcntl(fd, F_GETFD);
        for (bool inherited : {false, true}) {
            auto command = helper_command(fmt::format("fd-open:{}", fd));
            // Both kept: the inherited one keeps its number with a descriptor below it closed.
            if (inherited) command.inherited_fds = {plain_read.get(), fd};
            // The helper's exit code is its answer: 0 when the descriptor is open in the child, 1
            // when it is not.
            EXPECT_EQ(run(command).status, ExitStatus::exited(inherited ? 0 : 1)) << fd << " " << inherited;
            EXPECT_EQ(::fcntl(fd, F_GETFD), flags) << "changed in the parent";
        }
    }
}

TEST_F(ProcessTest, ChildStartsWithNoSignalIgnoredOrBlocked) {
    // Ignored signals and the blocked mask both survive an exec, so a child would inherit them
    // unless they were reset. One of each is set up: SIGPIPE ignored, SIGUSR1 blocked.
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    struct sigaction old_pipe{};
    ::sigaction(SIGPIPE, &ignore, &old_pipe);
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    sigset_t old_mask;
    pthread_sigmask(SIG_BLOCK, &usr1, &old_mask);

    // The status is put aside, so that this process has its own signal state back before the
    // result is checked.
    const auto status = run(helper_command("clean-signals")).status;

    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    ::sigaction(SIGPIPE, &old_pipe, nullptr);
    EXPECT_EQ(status, ExitStatus::exited(0));
}

TEST_F(ProcessTest, StreamsGoWhereTheyAreSent) {
    auto command = helper_command("lines");
    command.stdin_mode = Stdio::null;
    command.stdout_mode = Stdio::null;
    command.stderr_mode = Stdio::pipe;
    auto process = spawn(command);
    ASSERT_TRUE(process) << process.error();
    // Streams sent to null have no end for the parent to take. A piped one is given out once and
    // is absent after that.
    EXPECT_FALSE(process->take_stdin());
    EXPECT_FALSE(process->take_stdout());
    auto err = process->take_stderr();
    ASSERT_TRUE(err);
    EXPECT_FALSE(process->take_stderr()) << "given out twice";
    EXPECT_EQ(err->read_to_end().value_or(""), "warning\n");
    EXPECT_EQ(process->wait().value_or(ExitStatus::exited(-1)), ExitStatus::exited(0));
}

TEST_F(ProcessTest, WritingToAChildThatStoppedReadingIsAnErrorNotASignal) {
    auto command = helper_command("exit:0");
    command.stdin_mode = Stdio::pipe;
    auto process = spawn(command);
    ASSERT_TRUE(process) << process.error();
    auto input = process->take_stdin();
    // Waiting first makes the outcome certain: the reader is gone before the first byte is
    // written, so the result does not hang on timing.
    ASSERT_TRUE(process->wait());
    const auto written = input->write_all(std::string(1 << 20, 'x'));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "Broken pipe (os error 32)");
}

}  // namespace
}  // namespace ruvo::platform
