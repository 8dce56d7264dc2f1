// The game process end to end with a real JVM: a javac-compiled stand-in for the game writes
// output, crash files and exit codes; the pumps, the exit watcher, the kill command and the
// crash detection report it to a recording application.

#include "launch/game_process.hpp"

#include <csignal>
#include <filesystem>
#include <future>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/dispatch.hpp"
#include "launch/basics/launch_log.hpp"
#include "launch/game_running.hpp"
#include "platform/process_output.hpp"
#include "settings/settings_file.hpp"
#include "social/presence.hpp"
#include "social/ruvoui_contact.hpp"
#include "support/process_watch.hpp"
#include "support/recording_app_handle.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::launch {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using GameJson = nlohmann::json;

const fs::path java_home = "/usr/lib/jvm/java-17-openjdk-amd64";

constexpr std::string_view game_source = R"(
import java.io.*;
import java.nio.file.*;

public class Game {
    public static void main(String[] a) throws Exception {
        switch (a[0]) {
            case "burst": {
                StringBuilder b = new StringBuilder();
                for (int i = 1; i <= 150; i++) b.append("line ").append(i).append('\n');
                System.out.print(b);
                System.out.flush();
                break;
            }
            case "latin1":
                System.out.println("before");
                System.out.write(new byte[] {'c', 'a', 'f', (byte) 0xE9, '\n'});
                System.out.println("after");
                System.out.flush();
                break;
            case "streams":
                System.out.println("to out");
                System.err.println("to err");
                break;
            case "exit":
                System.out.println("bye");
                System.exit(Integer.parseInt(a[1]));
            case "crash":
                Files.createDirectories(Path.of("crash-reports"));
                Files.writeString(Path.of("crash-reports", "crash-game-client.txt"),
                    "---- Minecraft Crash Report ----\nDescription: Unexpected error\njava.lang.OutOfMemoryError: Java heap space\n");
                System.err.println("Exception in thread \"Render thread\"");
                System.exit(1);
            case "sleep":
                System.out.println("ready");
                System.out.flush();
                Thread.sleep(600000);
                break;
            case "oom": {
                java.util.List<long[]> keep = new java.util.ArrayList<>();
                while (true) keep.add(new long[1 << 20]);
            }
            default:
                System.exit(3);
        }
    }
}
)";

class GameProcess : public test::TempDirTest {
protected:
    static void SetUpTestSuite() {
        // Leaving here keeps classes_ null, which is the sign for SetUp to skip each test.
        if (!fs::exists(java_home / "bin/javac")) return;
        classes_ = new test::TempDir;
        const auto source = classes_->write("Game.java", game_source);
        auto built = platform::run_to_completion(
            platform::Command{.program = (java_home / "bin/javac").string(), .args = {"-d", classes_->path().string(), source.string()}},
            platform::RunOptions{.time_limit = 180s});
        // The result is tested before it is dereferenced. A failed build is treated like a missing
        // JDK: the folder is removed and the pointer set back to null, so the tests are skipped.
        if (!built || !built->status.is_success()) {
            delete classes_;
            classes_ = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete classes_;
        classes_ = nullptr;
    }

    void SetUp() override {
        // The skip leaves SetUp at once, and the test body does not run.
        if (classes_ == nullptr) GTEST_SKIP() << "no Java 17 JDK to build the stand-in game";
        fs::create_directories(game_dir);
    }

    // Starts the stand-in as a launch would: fresh runtime log, spawn, pumps, slot.
    pid_t start_game(std::vector<std::string> args, std::vector<std::string> jvm_args = {}, std::string token = "") {
        return start_game_in(game_dir, std::move(args), std::move(jvm_args), std::move(token));
    }

    pid_t start_game_in(const fs::path& folder, std::vector<std::string> args, std::vector<std::string> jvm_args = {},
                        std::string token = "") {
        // The reset comes before the start. It empties the log of the previous game and yields the
        // generation number that lets the pumps of this game write to it.
        const auto generation = reset_runtime_log();
        std::vector<std::string> all = std::move(jvm_args);
        // Java takes all that follows the class name as arguments of the program, so the JVM
        // options have to stand before it and the game's arguments after it.
        all.insert(all.end(), {"-cp", classes_->path().string(), "Game"});
        all.insert(all.end(), args.begin(), args.end());
        // Taken before the start, so that files of a game that crashes at once are not older than
        // its launch time.
        const auto launch_time = std::chrono::system_clock::now();
        auto process = spawn_game_process(platform::Command{
            .program = (java_home / "bin/java").string(), .args = std::move(all), .working_folder = folder});
        EXPECT_TRUE(process) << process.error();
        // The expectation above only records the failure, so the function has to leave before it
        // uses a process that does not exist.
        if (!process) return -1;
        // The pid is read now, because the process is moved into the slot below. The pumps are
        // started before that move for the same reason, and while the token is still whole.
        const pid_t pid = process->pid();
        auto output = start_output_pumps(app, *process, generation, token);
        store_game_process(app, StartedGame{std::move(*process), folder, launch_time, std::move(token), std::move(output)});
        return pid;
    }

    // The first event named `name`, waiting for it.
    std::optional<test::RecordedEvent> wait_for_event(std::string_view name, std::chrono::seconds limit = 90s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            for (auto& event : app->events()) {
                if (event.name == name) return event;
            }
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }

    bool wait_for_log_line(std::string_view line) {
        // At most 9000 rounds of 10 ms, so 90 seconds, the same limit as for events.
        for (int i = 0; i < 9000; ++i) {
            for (const auto& kept : get_runtime_launch_logs()) {
                if (kept == line) return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    // Counts what has arrived so far and does not wait. To show that nothing more comes, a test
    // first lets the watchers poll.
    int count_events(std::string_view name) {
        int count = 0;
        for (const auto& event : app->events()) count += event.name == name ? 1 : 0;
        return count;
    }

    std::vector<GameJson> batches() {
        std::vector<GameJson> found;
        for (const auto& event : app->events()) {
            if (event.name == "launch:log-batch") found.push_back(GameJson::parse(event.payload_json));
        }
        return found;
    }

    // Long enough for the watcher to have looked twice more.
    static void let_watchers_poll() { std::this_thread::sleep_for(2 * game_watch_interval + 200ms); }

    GameJson crash_payload() {
        auto event = wait_for_event("minecraft:crash");
        // A missing event is recorded as a failure, and the caller gets a null value in place of
        // the payload.
        EXPECT_TRUE(event) << "no minecraft:crash";
        return event ? GameJson::parse(event->payload_json) : GameJson{};
    }

    static inline test::TempDir* classes_ = nullptr;
    // Both variables point into the temporary folder, so code that looks up the user's folders
    // through them stays inside it.
    test::ScopedEnvSet env{{"APPDATA", temp.path().c_str()}, {"HOME", temp.path().c_str()}};
    fs::path game_dir = temp / "game";
    std::shared_ptr<test::RecordingAppHandle> app = std::make_shared<test::RecordingAppHandle>(temp / "RUVO");
};

TEST_F(GameProcess, ABurstOf150LinesArrivesAsOneThrottledBatchAndWholeInTheLog) {
    start_game({"burst"});
    ASSERT_TRUE(wait_for_event("minecraft:exit"));
    const auto kept = get_runtime_launch_logs();
    ASSERT_EQ(kept.size(), 150U);
    EXPECT_EQ(kept.front(), "line 1");
    EXPECT_EQ(kept.back(), "line 150");

    std::size_t delivered = 0;
    bool throttled_batch = false;
    for (const auto& batch : batches()) {
        // A batch holds at most 100 lines of the game and the notice before them.
        EXPECT_LE(batch.size(), 101U);
        for (const auto& line : batch) {
            if (line.get<std::string>().starts_with("[RUVO] Live log throttled: ")) continue;
            ++delivered;
        }
        // The first line is sent at once, which leaves 149. The newest 100 of them are sent and
        // the notice reports the other 49.
        if (batch.size() == 101 && batch[0] == throttle_notice(150 - 1 - 100)) throttled_batch = true;
    }
    EXPECT_TRUE(throttled_batch) << "no batch of the notice and 100 lines";
    EXPECT_EQ(delivered, 101U);  // the first line at once, then the newest 100
}

TEST_F(GameProcess, ALatin1LineIsReplacedAndTheLinesAfterItStillArrive) {
    start_game({"latin1"});
    ASSERT_TRUE(wait_for_event("minecraft:exit"));
    // The byte 0xE9 is é in Latin-1 but no complete character in UTF-8. It becomes U+FFFD, the
    // three bytes EF BF BD, and the line is kept.
    EXPECT_EQ(get_runtime_launch_logs(), (std::vector<std::string>{"before", "caf\xEF\xBF\xBD", "after"}));
}

TEST_F(GameProcess, StandardErrorLinesCarryTheirPrefix) {
    start_game({"streams"});
    ASSERT_TRUE(wait_for_event("minecraft:exit"));
    auto kept = get_runtime_launch_logs();
    // The two streams are separate pipes, so the order of their lines is not fixed. Sorting puts
    // "[" before "t" and makes the comparison stable.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"[STDERR] to err", "to out"}));
    GameJson sent = GameJson::array();
    for (const auto& batch : batches()) sent.insert(sent.end(), batch.begin(), batch.end());
    EXPECT_NE(std::find(sent.begin(), sent.end(), "[STDERR] to err"), sent.end());
}

TEST_F(GameProcess, ACleanExitSendsExitWithNullAndClearsTheRunningState) {
    // Opened before the game starts, so that the activity sent at its end is caught.
    auto presence = social::open_presence_channel();
    ASSERT_TRUE(presence);
    // Any value other than 0 will do; it makes the reset at the end of the game visible.
    social::RUVOUI_LAST_SEEN_MS.store(1234);
    start_game({"exit", "0"});
    const auto exit_event = wait_for_event("minecraft:exit");
    ASSERT_TRUE(exit_event);
    EXPECT_EQ(exit_event->payload_json, "null");
    EXPECT_FALSE(MINECRAFT_RUNNING.load());
    EXPECT_EQ(social::RUVOUI_LAST_SEEN_MS.load(), 0U);
    // The wait is zero, so the activity has to be in the channel already when it is read here.
    EXPECT_EQ(presence->receive(0ms), social::PresenceCommand(social::SetActivity{"In Launcher", ""}));
    // The counts after this pause show that the watcher reports an end once and does not return to
    // it.
    let_watchers_poll();
    EXPECT_EQ(count_events("minecraft:crash"), 0);
    EXPECT_EQ(count_events("minecraft:exit"), 1);
}

TEST_F(GameProcess, TheMainWindowComesBackOnlyWhenTheSettingsAskForIt) {
    for (const bool open_after_close : {false, true}) {
        auto settings = settings::load_settings(*app);
        settings.open_after_close = open_after_close;
        ASSERT_TRUE(settings::write_settings_file(*app, settings));
        auto window = app->open_window("main");
        // One application serves both rounds, so waiting for the first exit event would find the
        // one of the round before. The loop waits for the count to rise instead.
        const auto exits_before = count_events("minecraft:exit");
        start_game({"exit", "0"});
        for (int i = 0; i < 9000 && count_events("minecraft:exit") == exits_before; ++i) std::this_thread::sleep_for(10ms);
        const int expected = open_after_close ? 1 : 0;
        EXPECT_EQ(window->unminimized.load(), expected) << open_after_close;
        EXPECT_EQ(window->shown.load(), expected) << open_after_close;
        EXPECT_EQ(window->focused.load(), expected) << open_after_close;
    }
}

TEST_F(GameProcess, ExitCode1WithAFreshCrashReportSendsTheCrashWithTheReport) {
    start_game({"crash"});
    const auto payload = crash_payload();
    EXPECT_EQ(payload["message"], "Minecraft exited unexpectedly with exit code 1. This indicates a crash.");
    const auto& logs = payload["logs"];
    EXPECT_NE(std::find(logs.begin(), logs.end(), "[STDERR] Exception in thread \"Render thread\""), logs.end());
    // The report is added to the log lines as a block: an empty line, a heading with the file's
    // name, then its text. The checks around the heading rely on that order.
    const auto heading = std::find(logs.begin(), logs.end(), "═══ crash-reports/crash-game-client.txt ═══");
    ASSERT_NE(heading, logs.end());
    EXPECT_EQ(*(heading - 1), "");
    EXPECT_EQ(*(heading + 1), "---- Minecraft Crash Report ----");
    // The title comes from the OutOfMemoryError in the report, since neither the exit code nor the
    // stderr line speaks of memory.
    EXPECT_EQ(payload["analysis"]["title"], "Out of memory");
    let_watchers_poll();
    EXPECT_EQ(count_events("minecraft:exit"), 0);
    EXPECT_EQ(count_events("minecraft:crash"), 1);
}

TEST_F(GameProcess, ADeathBySigkillIsReportedAsKilledByTheSystem) {
    const pid_t pid = start_game({"sleep"});
    // The game prints this once it runs, so the signal hits a started game and not a JVM that is
    // still loading.
    ASSERT_TRUE(wait_for_log_line("ready"));
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    const auto payload = crash_payload();
    EXPECT_EQ(payload["message"], "Minecraft exited unexpectedly: killed by signal 9 (SIGKILL). This indicates a crash.");
    EXPECT_EQ(payload["analysis"]["title"], "Process killed by the operating system");
    // The system ended the game, and the analysis then carries no action at all, not even an empty
    // one.
    EXPECT_FALSE(payload["analysis"].contains("action"));
}

TEST_F(GameProcess, TheAccessTokenInARealJvmCrashLogIsRedacted) {
    const std::string token = "SECRET-access-token-4711";
    // The JVM option turns the full heap into a real JVM crash, which leaves an hs_err file in the
    // game folder. That file contains the command line, and with it the token.
    start_game({"oom", "--accessToken", token}, {"-Xmx16m", "-XX:+CrashOnOutOfMemoryError", "-XX:-CreateCoredumpOnCrash"},
               token);
    const auto payload = crash_payload();
    const std::string text = payload.dump();
    // Searching for the beginning of the token also finds one that was replaced only in part.
    EXPECT_EQ(text.find("SECRET"), std::string::npos);
    bool jvm_heading = false;
    for (const auto& line : payload["logs"]) {
        const auto s = line.get<std::string>();
        // The name of the file contains the pid, so only the start and the end of the heading are
        // compared.
        jvm_heading = jvm_heading || (s.starts_with("═══ hs_err_pid") && s.ends_with(".log (JVM crash log) ═══"));
    }
    EXPECT_TRUE(jvm_heading);
    EXPECT_NE(text.find("--accessToken <redacted>"), std::string::npos);
}

TEST_F(GameProcess, KillThroughTheDispatcherSendsExactlyOneExit) {
    const pid_t pid = start_game({"sleep"});
    ASSERT_TRUE(wait_for_log_line("ready"));
    EXPECT_TRUE(MINECRAFT_RUNNING.load());
    std::promise<commands::Answer> answered;
    // The call carries its own answer channel. It fulfils the promise, so the test can wait for
    // the answer whichever thread gives it.
    commands::CommandCall call{"kill_minecraft", GameJson::object(), {},
                               commands::CallContext{app, app->open_window("main"), std::make_shared<core::ManagedStates>()},
                               commands::AnswerChannel([&](commands::Answer answer) { answered.set_value(std::move(answer)); })};
    ASSERT_TRUE(commands::dispatch_command(call));
    const auto answer = answered.get_future().get();
    EXPECT_TRUE(answer.ok) << answer.value;
    EXPECT_EQ(answer.value, "null");
    EXPECT_FALSE(MINECRAFT_RUNNING.load());
    // The exit event is already there when the command has answered. After the pause the count is
    // still 1, so the watcher does not report the killed game again.
    EXPECT_EQ(count_events("minecraft:exit"), 1);
    let_watchers_poll();
    EXPECT_EQ(count_events("minecraft:exit"), 1);
    EXPECT_EQ(count_events("minecraft:crash"), 0);
    EXPECT_TRUE(test::ends_within(pid, 30s)) << "the game still runs";
}

TEST_F(GameProcess, AFailedKillKeepsTheGameHeldAndWatched) {
    start_game({"sleep"});
    ASSERT_TRUE(wait_for_log_line("ready"));
    // The kill itself is passed in as a function, so a refusal can be tested without a process
    // that really resists.
    const auto refused = kill_held_game(*app, [](platform::Process&) -> Result<void> {
        return fail("Operation not permitted (os error 1)");
    });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Operation not permitted (os error 1)");
    EXPECT_TRUE(MINECRAFT_RUNNING.load());
    let_watchers_poll();
    // If every event is a log batch, the two sizes are equal. An exit or a crash would make the
    // first one larger.
    EXPECT_TRUE(app->events().size() == batches().size()) << "an exit or crash was reported";

    // A real kill still finds the game, which proves that the refused one left it in the slot.
    EXPECT_TRUE(kill_minecraft(*app));
    EXPECT_EQ(count_events("minecraft:exit"), 1);
}

// A new launch may look at the slot before the watcher does: either way the end is reported
// once, and the slot is free for the new game.
TEST_F(GameProcess, AnEndANewLaunchFindsFirstIsReportedOnceAsTheWatcherWould) {
    start_game({"exit", "0"});
    while (held_game_still_running(*app)) std::this_thread::sleep_for(5ms);
    // The flag is already cleared when the question is answered with no, before the test waits for
    // the exit event.
    EXPECT_FALSE(MINECRAFT_RUNNING.load());
    ASSERT_TRUE(wait_for_event("minecraft:exit"));
    let_watchers_poll();
    EXPECT_EQ(count_events("minecraft:exit"), 1);
    EXPECT_EQ(count_events("minecraft:crash"), 0);
}

TEST_F(GameProcess, ARunningGameIsStillRunningForANewLaunchAndStaysHeld) {
    start_game({"sleep"});
    EXPECT_TRUE(held_game_still_running(*app));
    EXPECT_TRUE(MINECRAFT_RUNNING.load());
    ASSERT_TRUE(kill_minecraft(*app));
}

TEST(PlayingActivity, NamesTheTrimmedVersion) {
    auto presence = social::open_presence_channel();
    ASSERT_TRUE(presence);
    // Spaces around the version are removed. If nothing is left, the activity names the game
    // alone, without a trailing space.
    for (const auto& [version, details] : {std::pair{" 1.21.1 ", "Minecraft 1.21.1"}, std::pair{"  ", "Minecraft"}}) {
        set_playing_activity(version);
        EXPECT_EQ(presence->receive(0ms), social::PresenceCommand(social::SetActivity{details, ""})) << version;
    }
}

TEST(KillMinecraft, WithNoGameSucceedsAndSendsNothing) {
    test::RecordingAppHandle app;
    // With an empty slot there is nothing to end, so the command succeeds and reports no exit of a
    // game that was not there.
    EXPECT_TRUE(kill_minecraft(app));
    EXPECT_TRUE(app.events().empty());
}

TEST_F(GameProcess, ANewGameReplacesTheOldOneAndOnlyItsOwnWatcherReportsIt) {
    // The two games get different folders. Only the second one writes a crash report, so finding
    // it in the payload shows that the report was looked for in the right folder.
    fs::create_directories(temp / "first");
    const pid_t first = start_game_in(temp / "first", {"sleep"});
    ASSERT_TRUE(wait_for_log_line("ready"));

    // Storing the second game replaces the first, which is still asleep. The first has to be ended
    // without an exit or a crash event of its own.
    start_game({"crash"});
    const auto payload = crash_payload();
    const std::string text = payload.dump();
    EXPECT_NE(text.find("crash-reports/crash-game-client.txt"), std::string::npos) << "reported with the wrong game's folder";
    let_watchers_poll();
    EXPECT_EQ(count_events("minecraft:crash"), 1);
    EXPECT_EQ(count_events("minecraft:exit"), 0);
    EXPECT_TRUE(test::ends_within(first, 30s)) << "the replaced game still runs";
}

TEST_F(GameProcess, TheGameLeavesTheLaunchersJob) {
    const pid_t pid = start_game({"sleep"});
    ASSERT_TRUE(wait_for_log_line("ready"));
    // A process whose session id equals its pid leads its own session. Signals that a terminal
    // sends to the launcher's group, such as the one for Ctrl+C, then do not reach the game.
    EXPECT_EQ(::getsid(pid), pid);
    EXPECT_TRUE(kill_minecraft(*app));
}

}  // namespace
}  // namespace ruvo::launch
