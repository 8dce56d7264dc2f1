// How the launch log shows the game's arguments, and the text of a game that ended at once.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "launch/launch_pipeline.hpp"

namespace ruvo::launch {
namespace {

// Compares two text builders with literal results, without starting a game. Each row of this type
// holds an argument, the one before it, the token and the text expected in the log, and one loop
// runs all rows. The exit text test builds its statuses by hand.
struct ShownCase {
    std::string argument;
    std::string previous;
    std::string token;
    std::string shown;
};

TEST(ShownLaunchArgument, HidesTheTokenAndCutsLongArguments) {
    const std::string token = "secret-token-123";
    const std::string ascii120(120, 'a');
    const std::string ascii121 = ascii120 + "b";
    // 119 ASCII bytes, then a two-byte character across the 120-byte mark.
    const std::string split = std::string(119, 'c') + "é" + "tail";
    // The token is hidden wherever it occurs, even inside a longer argument, and so is the value
    // after --accessToken when it differs from the token. The limit counts bytes: 120 pass whole,
    // 121 are cut to 120 plus the ellipsis. In the split row a cut at 120 would leave half a
    // character, so only 119 bytes stay.
    const std::vector<ShownCase> cases = {
        {token, "--accessToken", token, "<redacted>"},
        {token, "--username", token, "<redacted>"},
        {"token:" + token + ":uuid", "x", token, "<redacted>"},
        {"anything", "--accessToken", token, "<redacted>"},
        {"anything", "--accessToken", "", "anything"},
        {"", "--accessToken", "", ""},
        {ascii120, "", token, ascii120},
        {ascii121, "", token, ascii120 + "…"},
        {split, "", token, std::string(119, 'c') + "…"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shown_launch_argument(c.argument, c.previous, c.token), c.shown)
            << c.argument.substr(0, 30) << " after " << c.previous;
    }
}

TEST(EarlyExitText, NamesTheEndAndTheLastThirtyKeptLines) {
    // With no kept lines the text ends after the sentence, without the blank line.
    EXPECT_EQ(early_exit_text(platform::ExitStatus::exited(3), {}),
              "Java exited during Minecraft startup (exit code: 3).");
    EXPECT_EQ(early_exit_text(platform::ExitStatus::killed(9), {"one"}),
              "Java exited during Minecraft startup (killed by signal 9 (SIGKILL)).\n\none");

    std::vector<std::string> lines;
    for (int i = 1; i <= 35; ++i) lines.push_back("line " + std::to_string(i));
    const std::string text = early_exit_text(platform::ExitStatus::exited(1), lines);
    EXPECT_TRUE(text.starts_with("Java exited during Minecraft startup (exit code: 1).\n\nline 6\n")) << text;
    EXPECT_TRUE(text.ends_with("\nline 35")) << text;
}

}  // namespace
}  // namespace ruvo::launch
