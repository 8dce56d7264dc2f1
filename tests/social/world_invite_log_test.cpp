// The world-invite log in a real folder: line format, rotation at the limit, the last-failure
// file, and what a folder that cannot be made does.

#include "social/world_invite_log.hpp"

#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/recording_app_handle.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::social {
namespace {

namespace fs = std::filesystem;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

TEST(WorldInviteLogLine, LevelMessageAndDetailAreShapedForOneLine) {
    // The level is trimmed and upper-cased by Unicode rules, so "ß" grows to "SS", and a blank
    // level becomes INFO. The message loses only its outer white space and keeps inner line
    // breaks, while line breaks in the detail turn into " | ". A blank detail leaves no separator
    // behind.
    const struct {
        std::string level, message;
        std::optional<std::string> detail;
        std::string line;
    } cases[] = {
        {" warn ", "m", std::nullopt, "[7] [WARN] m\n"},
        {"", "m", std::nullopt, "[7] [INFO] m\n"},
        {"   ", "m", std::nullopt, "[7] [INFO] m\n"},
        {"ß", "m", std::nullopt, "[7] [SS] m\n"},
        {"info", "  two\nlines  ", std::nullopt, "[7] [INFO] two\nlines\n"},
        {"info", "m", "first\r\nsecond", "[7] [INFO] m | first | second\n"},
        {"info", "m", "   ", "[7] [INFO] m\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(world_invite_log_line(7, c.level, c.message, c.detail), c.line) << c.level;
}

class WorldInviteLog : public ::testing::Test {
protected:
    // Members are built in this order, and both the app handle and the logs path need the folder
    // to exist first.
    test::TempDir temp;
    test::RecordingAppHandle app{temp.path()};
    fs::path logs = temp.path() / "logs";
};

TEST_F(WorldInviteLog, TheLogRotatesOnceItHasReachedTwoMebibytes) {
    // Asking for the path creates the folder but not the log itself.
    ASSERT_EQ(get_world_invite_log_path(app).value(), (logs / "world-invite.log").string());
    EXPECT_TRUE(fs::is_directory(logs));
    EXPECT_FALSE(fs::exists(logs / "world-invite.log"));

    // One byte below the limit of 2 * 1024 * 1024 = 2,097,152. The size is tested before the new
    // line is added, so this append still goes to the same file and carries it past the limit.
    temp.write("logs/world-invite.log", std::string(2'097'151, 'x'));
    temp.write("logs/world-invite.log.1", "older generation");
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(append_world_invite_log(app, "info", "stays", std::nullopt));
    // "older generation" is 16 bytes long, so this size shows that the earlier rotated file was
    // left alone.
    EXPECT_EQ(fs::file_size(logs / "world-invite.log.1"), 16u);
    EXPECT_GT(fs::file_size(logs / "world-invite.log"), 2'097'152u);

    // Cut back to exactly the limit, which already counts as full: the next append moves these
    // bytes to ".1", replacing the 16-byte file, and starts a new log.
    fs::resize_file(logs / "world-invite.log", 2'097'152);
    ASSERT_TRUE(append_world_invite_log(app, "info", "moves on", "why"));
    const auto printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(fs::file_size(logs / "world-invite.log.1"), 2'097'152u);
    // The pattern must match the whole file, so the new log holds this one line and nothing
    // carried over. The line break inside the raw string is the one that ends the log line.
    EXPECT_THAT(test::TempDir::read(logs / "world-invite.log"), MatchesRegex(R"(\[[0-9]+\] \[INFO\] moves on \| why
)"));
    EXPECT_THAT(printed, EndsWith("] [INFO] moves on | why\n"));
}

TEST_F(WorldInviteLog, TheLastFailureIsWrittenWholeAndLoggedOnOneLine) {
    ::testing::internal::CaptureStdout();
    // Stage and error are trimmed, while the state text keeps its line breaks in the file. The log
    // gets the error and the state joined as one detail.
    const auto path = write_world_invite_last_error(app, " join ", " refused \n", "line one\nline two\n");
    const auto printed = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(*path, (logs / "world-invite-last-error.txt").string());
    const auto file = test::TempDir::read(*path);
    EXPECT_THAT(file, StartsWith("RUVO world-invite last error\nat_ms: "));
    EXPECT_THAT(file, EndsWith("\nstage: join\nerror: refused\n-- state --\nline one\nline two\n"));
    EXPECT_THAT(test::TempDir::read(logs / "world-invite.log"),
                EndsWith("] [ERROR] FAILURE @ join | refused | line one | line two\n"));
    EXPECT_THAT(printed, EndsWith("[World Invite Log] last-error written → " + *path + "\n"));

    // With everything empty, the space after "@" is trimmed away and no detail is added.
    ASSERT_TRUE(write_world_invite_last_error(app, "", "", ""));
    EXPECT_THAT(test::TempDir::read(logs / "world-invite.log"), EndsWith("] [ERROR] FAILURE @\n"));
}

TEST_F(WorldInviteLog, AFolderThatCannotBeMadeFailsEveryCommand) {
    // A regular file holding the folder's name makes creating the directory fail, whatever rights
    // the test runs with.
    temp.write("logs", "a file where the folder belongs");
    EXPECT_THAT(append_world_invite_log(app, "info", "m", std::nullopt).error(), StartsWith("create log dir: "));
    EXPECT_THAT(get_world_invite_log_path(app).error(), StartsWith("create log dir: "));
    EXPECT_THAT(write_world_invite_last_error(app, "s", "e", "x").error(), StartsWith("create log dir: "));
    EXPECT_THAT(get_world_invite_last_error_path(app).error(), HasSubstr("os error"));
}

TEST_F(WorldInviteLog, AnUnwritableLogIsAnOpenError) {
    fs::create_directories(logs / "world-invite.log");  // a folder cannot be opened for appending
    const auto appended = append_world_invite_log(app, "info", "m", std::nullopt);
    ASSERT_FALSE(appended);
    EXPECT_THAT(appended.error(), StartsWith("open world-invite.log: Is a directory (os error 21)"));
}

}  // namespace
}  // namespace ruvo::social
