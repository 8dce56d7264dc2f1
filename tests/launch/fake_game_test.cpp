// The stand-in game jar the launch tests start: what it reads, saves and prints.

#include <gtest/gtest.h>

#include "support/fake_game.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::test {
namespace {

TEST(FakeGame, SavesItsCommandLineAndEndsWithTheCodeItIsGiven) {
    if (!have_fake_game_jdk()) GTEST_SKIP() << "no Java 17 JDK at " << fake_game_java_home;
    TempDir temp;
    const auto work = temp / "game";
    // The properties must be in the folder before the game starts there. Code 3 is neither success
    // nor the 1 that java itself returns when it cannot start a class.
    write_fake_game_properties(work, {.exit_code = 3, .live_ms = 0});
    const auto run = run_tool({fake_game_java().string(), "-cp", fake_game_jar().string(),
                               std::string(fake_game_main_class), "--username", "Steve"},
                              work);
    EXPECT_EQ(run.exit_code, 3) << run.output;
    // The two arguments are "--username" and "Steve"; the class name is not counted.
    EXPECT_NE(run.output.find("[fake-game] started with 2 arguments"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("[fake-game] a line on standard error"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("[fake-game] exiting with code 3"), std::string::npos) << run.output;
    const auto cmdline = read_fake_game_cmdline(work);
    // Guards the accesses below: the first entry plus the last three make four. The entries in
    // between are left unchecked.
    ASSERT_GE(cmdline.size(), 4U);
    EXPECT_EQ(cmdline[0], fake_game_java().string());
    EXPECT_EQ(std::vector<std::string>(cmdline.end() - 3, cmdline.end()),
              (std::vector<std::string>{std::string(fake_game_main_class), "--username", "Steve"}));
}

// A folder without a saved command line must give an empty list and not an error.
TEST(FakeGame, NoCommandLineIsReadWhereTheGameNeverRan) {
    TempDir temp;
    EXPECT_TRUE(read_fake_game_cmdline(temp.path()).empty());
}

}  // namespace
}  // namespace ruvo::test
