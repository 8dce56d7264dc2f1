// Collecting what goes with a crash: the crash files of this run, cut to size, with the access
// token cut out, and the event that carries them with the diagnosis and the version.

#include "launch/crash_detection.hpp"

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "launch/basics/launch_log.hpp"
#include "launch/last_launched_version.hpp"
#include "support/recording_app_handle.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::launch {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

// File times use a clock with its own epoch, so the system time has to be converted before it is
// set.
void set_modified(const fs::path& file, Clock::time_point when) {
    fs::last_write_time(file, fs::file_time_type::clock::from_sys(when));
}

class CrashFiles : public test::TempDirTest {};

TEST_F(CrashFiles, ALongFileShowsItsFirst16000BytesAndHowMuchWasLeft) {
    EXPECT_EQ(read_crash_file(temp.write("short.txt", "whole")), "whole");
    const auto text = read_crash_file(temp.write("long.txt", std::string(20000, 'a')));
    ASSERT_TRUE(text);
    // The number is what was left out: 20000 - 16000 = 4000. A file under the limit comes back
    // unchanged, without this line.
    EXPECT_EQ(*text, std::string(16000, 'a') + "\n... (truncated, 4000 more characters)");
}

TEST_F(CrashFiles, TheCutNeverSplitsACharacter) {
    // The é takes bytes 16000 and 16001, so a cut after 16000 bytes would keep half of it. The cut
    // moves back to 15999. The text has no line break of its own, so the first one found belongs
    // to the truncation note.
    const auto text = read_crash_file(temp.write("long.txt", std::string(15999, 'a') + "é" + std::string(10, 'b')));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->substr(0, text->find('\n')), std::string(15999, 'a'));
}

TEST_F(CrashFiles, UnreadableOrNotUtf8GivesNothing) {
    EXPECT_EQ(read_crash_file(temp / "missing.txt"), std::nullopt);
    // The single byte 0xe9 is é in Latin-1 but an incomplete sequence in UTF-8.
    EXPECT_EQ(read_crash_file(temp.write("latin1.txt", "caf\xe9")), std::nullopt);
}

TEST_F(CrashFiles, OnlyReportsWrittenSinceTheStartCountAndTheNewestWins) {
    const auto start = Clock::now();
    set_modified(temp.write("crash-reports/old.txt", "old"), start - 3s);
    // A file one second older than the start still counts and one three seconds older does not,
    // which leaves room for coarse file times.
    set_modified(temp.write("crash-reports/just-before.txt", "fresh"), start - 1s);
    const auto txt = [](std::string_view name) { return name.ends_with(".txt"); };
    EXPECT_EQ(newest_file_since(temp / "crash-reports", txt, start), temp / "crash-reports/just-before.txt");

    set_modified(temp.write("crash-reports/newer.txt", "newer"), start + 5s);
    // This is the newest file of all, yet the filter compares case and passes over it.
    set_modified(temp.write("crash-reports/newer.TXT", "case"), start + 9s);
    EXPECT_EQ(newest_file_since(temp / "crash-reports", txt, start), temp / "crash-reports/newer.txt");
    // A folder that does not exist gives no result rather than an error.
    EXPECT_EQ(newest_file_since(temp / "none", txt, start), std::nullopt);
}

TEST_F(CrashFiles, BothFilesFollowTheLogsBehindHeadingsWithTheTokenCutOut) {
    // Set back by a second, so the files written next are clearly newer than the start.
    const auto start = Clock::now() - 1s;
    temp.write("crash-reports/crash-2026.txt", "---- Minecraft Crash Report ----\r\nDescription: boom\n");
    temp.write("hs_err_pid42.log", "Command Line: -Xmx2G Main --accessToken tok-123456789 --version 1.21\n");
    // Has the prefix of a JVM crash log but not the .log ending, so it must not show up in the
    // result.
    temp.write("hs_err_pid42.txt", "not a JVM log");
    const auto logs = collect_crash_logs({"[STDERR] token tok-123456789 leaked"}, temp.path(), start, "tok-123456789");
    // An empty line goes before each heading, and the crash report comes before the JVM log. The
    // carriage return of the first report line is gone. The token is cut from the lines passed in
    // as well as from the files.
    EXPECT_EQ(logs, (std::vector<std::string>{
                        "[STDERR] token <redacted> leaked",
                        "",
                        "═══ crash-reports/crash-2026.txt ═══",
                        "---- Minecraft Crash Report ----",
                        "Description: boom",
                        "",
                        "═══ hs_err_pid42.log (JVM crash log) ═══",
                        "Command Line: -Xmx2G Main --accessToken <redacted> --version 1.21",
                    }));
}

TEST_F(CrashFiles, ABadlyNamedReportIsHeadedWithReplacementCharacters) {
    // File names on Linux are plain bytes, so a crash report can have a name that is not UTF-8.
    // Its heading must still be valid text, because it travels in a JSON event.
    temp.write("crash-reports/bad\xff.txt", "x");
    const auto logs = collect_crash_logs({}, temp.path(), Clock::now() - 1s, "");
    // Empty line, heading and content: the empty line is there even when no log lines come before
    // it.
    ASSERT_EQ(logs.size(), 3U);
    EXPECT_EQ(logs[1], "═══ crash-reports/bad\xEF\xBF\xBD.txt ═══");
}

class CrashEvent : public test::TempDirTest {
protected:
    // Declared before app, so both variables already point into the temporary folder when the
    // handle is created.
    test::ScopedEnvSet env{{"APPDATA", temp.path().c_str()}, {"HOME", temp.path().c_str()}};
    test::RecordingAppHandle app{temp / "RUVO"};

    // Expects exactly one event and returns its payload. EXPECT_EQ does not end the function, so
    // the early return keeps events[0] from being read in an empty list; the result is then a null
    // JSON value.
    nlohmann::json only_crash_payload() {
        const auto events = app.events();
        EXPECT_EQ(events.size(), 1U);
        if (events.empty()) return {};
        EXPECT_EQ(events[0].name, "minecraft:crash");
        return nlohmann::json::parse(events[0].payload_json);
    }
};

TEST_F(CrashEvent, WithoutAnyVersionKnownTheEventCarriesNull) {
    const auto generation = reset_runtime_log();
    // A log line is kept under the generation it belongs to, so the number from the reset goes
    // with it.
    keep_runtime_log_line("java.lang.OutOfMemoryError: Java heap space", generation);
    detect_game_crash(app, "Minecraft exited unexpectedly with exit code 1. This indicates a crash.", temp / "game",
                      Clock::now(), "");
    const auto payload = only_crash_payload();
    // The key is present with the value null, not left out.
    EXPECT_TRUE(payload["version_id"].is_null());
    // The game folder holds no crash files, so the logs are just the kept line, with no headings.
    EXPECT_EQ(payload["logs"], nlohmann::json::array({"java.lang.OutOfMemoryError: Java heap space"}));
    EXPECT_EQ(payload["analysis"]["title"], "Out of memory");
}

TEST_F(CrashEvent, TheLastLaunchedVersionNamesTheCrashAndItsJava) {
    // The detection call gets no version, so this has to be stored before it runs.
    remember_launched_version("26.1");
    reset_runtime_log();
    // Asks for the generation after the reset; a number taken earlier would belong to the previous
    // log.
    keep_runtime_log_line("java.lang.UnsupportedClassVersionError: Main", runtime_log_generation());
    detect_game_crash(app, "m", temp / "game", Clock::now(), "");
    const auto payload = only_crash_payload();
    EXPECT_EQ(payload["version_id"], "26.1");
    // The stored version reaches the diagnosis too: 26.1 falls under 26.x, and the advice names
    // Java 25.
    EXPECT_EQ(payload["analysis"]["suggestions"][0], "Minecraft 26.x requires Java 25. Older Java versions cannot run it.");
}

}  // namespace
}  // namespace ruvo::launch
