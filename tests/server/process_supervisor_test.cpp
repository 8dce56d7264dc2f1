// The supervised server process: a real Java program in a server folder, watched through the
// state as the commands see it.

#include <gtest/gtest.h>

#include "core/runtime.hpp"

#include <csignal>

#include "process_server_pid.hpp"
#include "server/process/console_command.hpp"
#include "server/process/console_log.hpp"
#include "server/process/server_command.hpp"
#include "server/process/supervisor.hpp"
#include "server/state/operation_guard.hpp"
#include "server/state/server_control.hpp"
#include "server_state_reads.hpp"
#include "support/fake_server.hpp"
#include "support/peers/game_peers.hpp"
#include "support/runtime_task.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"
#include "leaves_no_server.hpp"

namespace ruvo::server {
namespace {

using Lines = std::vector<std::string>;
using test::ServerMisbehaviour;

using test_support::process_running_in;

// Shortens just the tick. A test that provokes a timeout starts from this value and lowers the one
// limit it is about, so the remaining limits keep their defaults and cannot fire first.
SupervisorLimits quick_limits() {
    SupervisorLimits limits;
    limits.tick = std::chrono::milliseconds(50);
    return limits;
}

// Holds the state that the test shares with the supervisor. The supervisor works on it in the
// background, so the tests wait for a line, a phase or the end before they judge. The exit hook
// captures this object, which is why a test that started a process sees wait_for_end through
// before it returns.
class ServerSupervisorTest : public LeavesNoServerBehind<> {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so machines without the JDK report
        // these tests as skipped, not failed.
        if (!test::have_fake_server_jdk()) GTEST_SKIP() << "no Java 17 JDK";
    }

    // A started operation with the FakeServer attached, as the start leaves it.
    void start(test::FakeServerBehaviour behaviour = {}, SupervisorLimits limits = quick_limits(), Lines startup = {}) {
        test::lay_out_fake_server(dir, {.port = test::free_loopback_port(), .behaviour = std::move(behaviour)});
        set_startup_commands(state, std::move(startup));
        // Set before the attach, because a process that ends at once could otherwise reach its end
        // with no hook in place, and wait_for_end would have nothing to count.
        set_on_exit_hook(state, [this] { ++exit_hooks_run; });
        auto operation = begin_server_operation(state, phase::starting);
        ASSERT_TRUE(operation) << operation.error();
        const auto line = server_command_line(test::fake_server_java().string(), 512, std::nullopt);
        // The operation id ties the process to the operation begun above. An ASSERT that fails
        // here leaves just this helper, not the calling test.
        const auto attached = attach_server_process_io(state, server_process_command(line, dir), operation->operation_id(),
                                                       limits);
        ASSERT_TRUE(attached) << attached.error();
        // The guard goes out of scope on return while the process runs on. It is marked finished
        // after a successful attach; a refused attach is closed through end_server_operation with
        // its error instead.
        operation->mark_finished();
    }

    Lines logs() { return state_reads::console_lines(state); }
    std::string phase_now() { return state_reads::phase_of(state); }
    std::optional<std::string> message_now() { return state_reads::message_of(state); }
    bool busy_now() { return state_reads::is_busy(state); }
    // The FakeServer's lines carry a time and a thread in front: they are found by their end.
    bool has_line(std::string_view line) { return index_of(line) < logs().size(); }
    ::testing::AssertionResult wait_for_line(std::string_view line) {
        // Polls fresh copies of the log, since lines arrive while the test waits. On failure the
        // message carries the whole log, which usually shows how far the server got.
        if (test::wait_until([&] { return has_line(line); })) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no line \"" << line << "\" in:\n" << fmt::format("{}", fmt::join(logs(), "\n"));
    }
    ::testing::AssertionResult wait_for_phase(std::string_view phase) {
        if (test::wait_until([&] { return phase_now() == phase; })) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "phase " << phase_now() << ", not " << phase;
    }
    // Until the supervisor has written the end and run the exit hook.
    ::testing::AssertionResult wait_for_end() {
        // Waits on the hook and not on the phase: the hook comes last, so once it has counted,
        // phase, message and busy flag can be read without another wait.
        if (test::wait_until([&] { return exit_hooks_run.load() > 0; })) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "still " << phase_now();
    }
    // Gives the position of the first line that ends with the text, or the number of lines if none
    // does: in a log of three lines the second gives 1 and an unknown text gives 3. Repeated lines
    // are found at their first place, so order checks need texts that occur once.
    std::size_t index_of(std::string_view line) {
        const auto lines = logs();
        return static_cast<std::size_t>(
            std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.ends_with(line); }) - lines.begin());
    }
    // Blocks until the send has its result, so a test can check a refusal, or the logged line of
    // an accepted command, right after the call.
    Result<void> console(std::string text) {
        return test::run_on_runtime(send_server_console_command(state, std::move(text)));
    }

    LocalServerState state;
    std::filesystem::path dir = temp / "server";
    // Atomic because the hook adds to it while the test thread polls it.
    std::atomic<int> exit_hooks_run{0};
};

TEST_F(ServerSupervisorTest, RunsTakesConsoleCommandsAndStopsGracefully) {
    start();
    // Read without a wait: the attach has already written its line when start returns, ahead of
    // any output of the server.
    EXPECT_EQ(logs().front(), attach_line);
    ASSERT_TRUE(wait_for_phase(phase::running));
    EXPECT_TRUE(has_line(test::fake_server_ready_line));

    // The spaces around the command and its leading slash are dropped before it is sent: " /say hi
    // " is logged as "> say hi" and the server answers to "say hi".
    ASSERT_TRUE(console(" /say hi "));
    // Logged once written, after the output read before it.
    EXPECT_GT(index_of("> say hi"), index_of(test::fake_server_ready_line));
    EXPECT_TRUE(wait_for_line("[Server] hi"));

    ASSERT_TRUE(request_server_stop(state));
    // No wait here either. The request itself sets the phase, so a caller sees it before the
    // server has reacted.
    EXPECT_EQ(phase_now(), phase::stopping);
    ASSERT_TRUE(wait_for_end());
    EXPECT_EQ(phase_now(), phase::stopped);
    EXPECT_EQ(message_now(), std::nullopt);
    EXPECT_FALSE(busy_now());
    EXPECT_TRUE(has_line("Stopping server and saving the world\u2026"));
    EXPECT_TRUE(has_line("All dimensions are saved"));
    // Exactly one run: wait_for_end would also be content with two.
    EXPECT_EQ(exit_hooks_run.load(), 1);

    // After the end both ways in are refused, with different texts: a stop finds no server
    // running, a command is told to wait until one runs.
    const auto stop_again = request_server_stop(state);
    ASSERT_FALSE(stop_again);
    EXPECT_EQ(stop_again.error(), server_not_running_text);
    const auto late = console("list");
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error(), wait_until_running_text);
}

TEST_F(ServerSupervisorTest, StartupRulesGoOutInOrderAfterTheReadyLineAndThenItRuns) {
    start({}, quick_limits(), {"gamerule keepInventory true", "gamerule doDaylightCycle false", "gamerule spawnRadius 3"});
    ASSERT_TRUE(wait_for_phase(phase::running));
    // The running phase does not mean that the replies have been read yet. Waiting for the reply
    // to the last rule puts the two earlier ones in the log as well, so the three positions can be
    // compared.
    ASSERT_TRUE(wait_for_line("Gamerule spawnRadius is now set to: 3"));
    const auto first = index_of("Gamerule keepInventory is now set to: true");
    const auto second = index_of("Gamerule doDaylightCycle is now set to: false");
    const auto third = index_of("Gamerule spawnRadius is now set to: 3");
    EXPECT_GT(first, index_of(test::fake_server_ready_line));
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    // Written by the supervisor, not typed: no "> " lines.
    for (const auto& line : logs()) EXPECT_FALSE(line.starts_with("> ")) << line;
    ASSERT_TRUE(request_server_stop(state));
    EXPECT_TRUE(wait_for_end());
}

TEST_F(ServerSupervisorTest, AServerThatIgnoresStopIsEndedAtTheStopLimit) {
    auto limits = quick_limits();
    limits.stop_limit = std::chrono::seconds(1);
    start({.misbehaviours = {ServerMisbehaviour::ignore_stop}}, limits);
    ASSERT_TRUE(wait_for_phase(phase::running));
    ASSERT_TRUE(request_server_stop(state));
    // This line shows that the supervisor has taken the first request out of the channel. Without
    // the wait the second request could find the first still in it and be refused.
    ASSERT_TRUE(wait_for_line("Stopping server and saving the world\u2026"));
    // The supervisor took its one stop request: one more fits the channel, the next does not.
    EXPECT_TRUE(request_server_stop(state));
    const auto third = request_server_stop(state);
    ASSERT_FALSE(third);
    EXPECT_EQ(third.error(), server_already_stopping_text);

    ASSERT_TRUE(wait_for_end());
    EXPECT_TRUE(has_line("Graceful stop timed out; terminating the server process."));
    // A stop that had to be forced ends in the error phase with the exit code, even though the
    // user asked for the stop.
    EXPECT_EQ(phase_now(), phase::error);
    EXPECT_EQ(message_now(), "Server exited with exit code: 1. Check the console.");
    EXPECT_FALSE(busy_now());
}

// Reaching the startup limit leads to the ordinary graceful stop. This server obeys it, so the end
// reads as stopped without a message and the timeout is told in the console alone. The startup
// rule stays unsent because it waits for the ready line.
TEST_F(ServerSupervisorTest, AServerThatNeverGetsReadyIsAskedToStopAtTheStartupLimit) {
    auto limits = quick_limits();
    limits.startup_limit = std::chrono::seconds(1);
    start({.misbehaviours = {ServerMisbehaviour::never_ready}}, limits, {"gamerule keepInventory true"});
    ASSERT_TRUE(wait_for_end());
    EXPECT_TRUE(has_line("Server startup timed out. Check the console for details."));
    EXPECT_TRUE(has_line("Stopping the server"));
    EXPECT_FALSE(has_line("Gamerule keepInventory is now set to: true"));
    EXPECT_EQ(phase_now(), phase::stopped);
    EXPECT_EQ(message_now(), std::nullopt);
}

TEST_F(ServerSupervisorTest, EndsReadAsTheirExitStatus) {
    // The exit status decides how the end reads: this server is stopped gracefully too, but leaves
    // with 3, which makes it an error.
    start({.misbehaviours = {ServerMisbehaviour::exit_3}});
    ASSERT_TRUE(wait_for_phase(phase::running));
    ASSERT_TRUE(console("stop"));  // the typed word asks for the graceful stop
    ASSERT_TRUE(wait_for_end());
    EXPECT_EQ(phase_now(), phase::error);
    EXPECT_EQ(message_now(), "Server exited with exit code: 3. Check the console.");
}

TEST_F(ServerSupervisorTest, AKillFromOutsideReadsAsACrashCode) {
    start();
    ASSERT_TRUE(wait_for_phase(phase::running));
    const pid_t pid = process_running_in(dir);
    // Guards the kill below: a pid of 0 would signal the test's own process group, and -1 every
    // process it may signal.
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ASSERT_TRUE(wait_for_end());
    EXPECT_EQ(phase_now(), phase::error);
    // A death by signal has no exit code of its own, so the signal number is shown on top of
    // 0xe0000000: SIGKILL is 9, which gives 0xe0000009.
    EXPECT_EQ(message_now(), "Server exited with exit code: 0xe0000009. Check the console.");
}

TEST_F(ServerSupervisorTest, OutputBecomesConsoleLines) {
    start({.misbehaviours = {ServerMisbehaviour::long_line, ServerMisbehaviour::crlf, ServerMisbehaviour::invalid_utf8,
                             ServerMisbehaviour::stderr_lines}});
    ASSERT_TRUE(wait_for_phase(phase::running));  // the ready line ended in CR LF too
    // Standard error comes through its own pipe, so the ready line says nothing about whether this
    // line has been read. It needs its own wait before the log is copied.
    EXPECT_TRUE(wait_for_line("[stderr] SLF4J: No SLF4J providers were found."));
    const auto lines = logs();
    // Despite its name this is the position of the ready line, which the long line has to precede.
    const auto long_at = index_of(test::fake_server_ready_line);
    const auto first = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("long line "); });
    ASSERT_NE(first, lines.end());
    // A line above 4096 bytes is cut into several console lines without loss: 5000 bytes become
    // one of 4096 and one of 904.
    EXPECT_EQ(first->size(), 4096u);
    ASSERT_NE(first + 1, lines.end());
    EXPECT_EQ((first + 1)->size(), 904u);
    EXPECT_LT(first - lines.begin(), static_cast<std::ptrdiff_t>(long_at));
    // The invalid bytes come out as three replacement characters, and the text around them
    // survives.
    EXPECT_TRUE(has_line("bad bytes: \ufffd\ufffd\ufffd end"));
    for (const auto& line : lines) EXPECT_FALSE(line.ends_with('\r')) << line;
    ASSERT_TRUE(request_server_stop(state));
    EXPECT_TRUE(wait_for_end());
}

TEST_F(ServerSupervisorTest, TheServerNeverSeesTheHostingToken) {
    ::setenv(std::string(hosting_token_variable).c_str(), "relay-secret", 1);
    // The child gets its environment when it is spawned, so the variable needs to be set just
    // around the start.
    start({.misbehaviours = {ServerMisbehaviour::print_environment}});
    ::unsetenv(std::string(hosting_token_variable).c_str());
    ASSERT_TRUE(wait_for_phase(phase::running));
    // Proves that the environment was passed on and printed. An empty environment would pass the
    // token check below without showing anything.
    EXPECT_TRUE(has_line("env PATH=" + std::string(std::getenv("PATH"))));
    // Looks for the value and not the variable's name, so a copy under another name would be found
    // too.
    for (const auto& line : logs()) EXPECT_EQ(line.find("relay-secret"), std::string::npos) << line;
    ASSERT_TRUE(request_server_stop(state));
    EXPECT_TRUE(wait_for_end());
}

// The exit hook found no process to stop while the start was past its last closing check: the
// attach must not leave a server behind it.
TEST_F(ServerSupervisorTest, AnAttachAfterTheExitBeganKillsTheChildAndSaysSo) {
    // Gives the log something to lose: an attach that got as far as emptying it would show in the
    // comparison below.
    log_server_line(state, "before");
    auto operation = begin_server_operation(state, phase::starting);
    ASSERT_TRUE(operation);
    // Set after the operation has begun, so that it is the attach that refuses and not the begin.
    state.closing->store(true);
    platform::Command command;
    command.program = "/bin/sh";
    // The shell writes its pid to a temporary file and renames it, so a pid file that exists is
    // complete. The exec lets sleep keep the same pid, so the number stays good for the check
    // below.
    command.args = {"-c", "echo $$ > " + (temp / "pid.tmp").string() + " && mv " + (temp / "pid.tmp").string() + " " +
                              (temp / "pid").string() + " && exec sleep 600"};
    command.stdin_mode = command.stdout_mode = command.stderr_mode = platform::Stdio::pipe;
    const auto attached = attach_server_process_io(state, command, operation->operation_id());
    ASSERT_FALSE(attached);
    EXPECT_EQ(attached.error(), closing_text);
    {
        const auto data = state.data->lock();
        EXPECT_EQ(data->stop_sender, nullptr);
        EXPECT_EQ(data->console_sender, nullptr);
    }
    EXPECT_EQ(logs(), Lines{"before"});  // nothing emptied, no attach line
    // The child may be killed before it has written its pid; then there is no file and no number
    // to check.
    if (std::filesystem::exists(temp / "pid")) {
        const pid_t pid = std::stoi(test::TempDir::read(temp / "pid"));
        // Signal 0 is not delivered, it just tests whether the pid exists. A killed child that
        // nobody has waited for would still count as existing.
        EXPECT_NE(::kill(pid, 0), 0) << "the shell still runs";
    }
    end_server_operation(*operation, fail(std::string(closing_text)), phase::stopped);
}

// A child of the server that inherited its output keeps the pipes open after the server ended:
// the readers get their grace and the end is written all the same.
TEST_F(ServerSupervisorTest, OutputHeldOpenByAGrandchildDoesNotHoldTheEnd) {
    auto operation = begin_server_operation(state, phase::starting);
    ASSERT_TRUE(operation);
    set_on_exit_hook(state, [this] { ++exit_hooks_run; });
    platform::Command command;
    command.program = "/bin/sh";
    // The sleep in the background inherits the shell's output and keeps it open for ten minutes,
    // while the shell exits with 0 at once. Its pid is printed so that the test can end it.
    command.args = {"-c", "sleep 600 & echo \"holder=$!\"; exit 0"};
    command.stdin_mode = command.stdout_mode = command.stderr_mode = platform::Stdio::pipe;
    auto limits = quick_limits();
    // The readers see no end of file here, so the end depends on this grace running out.
    limits.reader_grace = std::chrono::milliseconds(200);
    ASSERT_TRUE(attach_server_process_io(state, command, operation->operation_id(), limits));
    operation->mark_finished();
    ASSERT_TRUE(wait_for_end());
    EXPECT_EQ(phase_now(), phase::stopped);
    EXPECT_FALSE(busy_now());
    for (const auto& line : logs()) {
        // "holder=" has 7 characters, so "holder=4211" gives 4211. Without this the sleep would
        // outlive the test.
        if (line.starts_with("holder=")) ::kill(std::stoi(line.substr(7)), SIGKILL);
    }
}

// A shell in the FakeServer's place, for the ends of the input a Java program does not show.
platform::Command shell_server(std::string script) {
    platform::Command command;
    command.program = "/bin/sh";
    command.args = {"-c", std::move(script)};
    command.stdin_mode = command.stdout_mode = command.stderr_mode = platform::Stdio::pipe;
    return command;
}

// Reuses the waits and the log helpers of the fixture above, with a shell script as the server.
class ShellServerTest : public ServerSupervisorTest {
protected:
    // Empty on purpose: it drops the Java check, as these tests need just /bin/sh.
    void SetUp() override {}
    // The counterpart of start for a ready-made command. The order is the same, with rules and
    // hook set before the attach, but no server folder is laid out.
    void attach(platform::Command command, SupervisorLimits limits, Lines startup = {}) {
        set_startup_commands(state, std::move(startup));
        set_on_exit_hook(state, [this] { ++exit_hooks_run; });
        auto operation = begin_server_operation(state, phase::starting);
        ASSERT_TRUE(operation);
        ASSERT_TRUE(attach_server_process_io(state, command, operation->operation_id(), limits));
        operation->mark_finished();
    }
};

// The server closed its input: the rule cannot be written (and the launcher takes no SIGPIPE).
TEST_F(ShellServerTest, AStartupRuleThatCannotBeWrittenStopsTheServer) {
    auto limits = quick_limits();
    limits.stop_limit = std::chrono::seconds(1);
    // The input is closed before the ready line is printed, so the pipe has no reader left when
    // the rule is written. The sleep cannot be asked to stop and does not exit by itself in time,
    // so the stop limit ends it.
    attach(shell_server("exec 0<&-; echo 'Done (0.1s)! For help, type \"help\"'; exec sleep 600"), limits,
           {"gamerule keepInventory true"});
    ASSERT_TRUE(wait_for_line("Could not send startup game rules; stopping the server."));
    EXPECT_NE(phase_now(), phase::running);
    ASSERT_TRUE(wait_for_end());
    EXPECT_EQ(message_now(), "Server exited with exit code: 1. Check the console.");
}

// A server that stopped reading: once its pipe is full a command times out, unlogged, and the
// lines before it were written whole.
TEST_F(ShellServerTest, ACommandTheServerDoesNotTakeTimesOut) {
    auto limits = quick_limits();
    limits.write_limit = std::chrono::milliseconds(200);
    limits.stop_limit = std::chrono::seconds(1);
    attach(shell_server("echo 'Done (0.1s)! For help, type \"help\"'; exec sleep 600"), limits);
    ASSERT_TRUE(wait_for_phase(phase::running));
    const std::string command = "say " + std::string(2044, 'x');  // 2048 bytes and a line feed
    std::optional<Result<void>> refused;
    int written = 0;
    // The bound keeps the test finite: 64 commands of 2049 bytes are 131136 bytes, twice the usual
    // 64 KiB of a Linux pipe.
    for (; written < 64 && !refused; ++written) {
        auto sent = console(command);
        if (!sent) refused = sent;
    }
    ASSERT_TRUE(refused) << "the pipe never filled";
    EXPECT_EQ(refused->error(), console_write_timed_out_text);
    EXPECT_GT(written, 1) << "lines went in until the pipe was full";
    const auto lines = logs();
    // The counter includes the refused command, because it is raised once more before the loop
    // condition ends the loop. If the 17th is refused, written is 17 and 16 lines are logged.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "> " + command), written - 1);
    ASSERT_TRUE(request_server_stop(state));  // its "stop" cannot go in either: forced at the limit
    EXPECT_TRUE(wait_for_end());
}

}  // namespace
}  // namespace ruvo::server
