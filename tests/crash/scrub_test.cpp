/*
 * Checks that tokens and user names disappear from crash logs while everything else survives.
 * Table rows run through scrub_text one by one and compare the whole output, so text that must
 * stay is tested as strictly as text that must go. Further tests compare the streamed form with
 * the one-shot form on a long text, and scrub the strings of a JSON tree in place.
 */
#include "crash/scrub.hpp"

#include <string>

#include <gtest/gtest.h>

namespace ruvo::crash {
namespace {

const std::string jwt41 = "eyJhbGciOi.JIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkw";  // 41 bytes, two dots

// The name becomes the suffix of the generated test, so it must be unique and hold only letters,
// digits and underscores.
struct ScrubCase {
    std::string name;
    std::string input;
    std::string expected;
};

class ScrubText : public ::testing::TestWithParam<ScrubCase> {};

TEST_P(ScrubText, GivesTheExpectedText) {
    EXPECT_EQ(scrub_text(GetParam().input, "/home/alice"), GetParam().expected);
}

// The line after --accessToken keeps its text up to the first "] ", or goes whole without one, and
// never sets the flag for the line after it. Two rows bound the JWT rule: 3 + 34 + 3 = 40 bytes
// with three dots stay, and so do 3 + 56 + 1 = 60 bytes with one dot, so neither dots nor length
// suffice alone. In a Windows path the name runs to the next separator, spaces included.
INSTANTIATE_TEST_SUITE_P(
    Rules, ScrubText,
    ::testing::Values(
        ScrubCase{"Empty", "", ""},
        ScrubCase{"TrailingFeedStays", "a\n", "a\n"},
        ScrubCase{"TokenLineKeepsPrefix", "[12:00:01] [main/INFO]: --accessToken \n[12:00:01] [main/INFO]: abc.def",
                  "[12:00:01] [main/INFO]: --accessToken \n[12:00:01] <redacted>"},
        // Found by fuzzing: the kept prefix of the token line carried a token and a user name.
        ScrubCase{"TokenLinePrefixIsScrubbedToo", "--accessToken\n[" + jwt41 + " /home/bob/x] secret",
                  "--accessToken\n[<redacted> /home/<user>/x] <redacted>"},
        ScrubCase{"TokenLineWithoutPrefix", "--accessToken\nsecret value\nnext", "--accessToken\n<redacted>\nnext"},
        ScrubCase{"CarriageReturnStillSetsFlag", "--accessToken\r\nx\r", "--accessToken\r\n<redacted>"},
        ScrubCase{"OtherCaseDoesNotSetFlag", "--ACCESSTOKEN\nx", "--ACCESSTOKEN\nx"},
        ScrubCase{"FlagDoesNotChain", "--accessToken\n--accessToken\nplain", "--accessToken\n<redacted>\nplain"},
        ScrubCase{"LastLineFlagGoesNowhere", "--accessToken", "--accessToken"},
        ScrubCase{"Jwt41TwoDots", "t=" + jwt41 + " end", "t=<redacted> end"},
        ScrubCase{"Jwt40ThreeDotsStays", "eyJ" + std::string(34, 'a') + "...", "eyJ" + std::string(34, 'a') + "..."},
        ScrubCase{"Jwt60OneDotStays", "eyJ" + std::string(56, 'a') + ".", "eyJ" + std::string(56, 'a') + "."},
        ScrubCase{"LettersBeforeStay", "Bearer" + jwt41, "Bearer<redacted>"},
        ScrubCase{"TwoTokens", jwt41 + " and " + jwt41, "<redacted> and <redacted>"},
        ScrubCase{"WindowsPath", "at C:\\Users\\Alice Smith\\AppData\\x", "at C:\\Users\\<user>\\AppData\\x"},
        ScrubCase{"CapitalsKept", "D:/USERS/bob/x", "D:/USERS/<user>/x"},
        ScrubCase{"PublicAndDefaultStay", "c:\\users\\PUBLIC\\x c:\\users\\Default\\y",
                  "c:\\users\\PUBLIC\\x c:\\users\\Default\\y"},
        ScrubCase{"EmptyNameStays", "c:\\users\\\\x", "c:\\users\\\\x"},
        ScrubCase{"NameToLineEndTakesCarriageReturn", "C:\\Users\\eve\r\nok", "C:\\Users\\<user>\nok"},
        ScrubCase{"MixedSlashesDoNotMatch", "C:\\Users/eve", "C:\\Users/eve"},
        ScrubCase{"LinuxHome", "/home/alice/.minecraft and '/home/bob'", "/home/<user>/.minecraft and '/home/<user>'"}),
    [](const auto& test_case) { return test_case.param.name; });

// The given home folder lies outside /home, so only its last part is hidden. The match must end at
// a path boundary, which is why carolyn stays.
TEST(ScrubText, HomeFolderOutsideHomeHidesItsName) {
    EXPECT_EQ(scrub_text("/var/lib/carol/.minecraft /var/lib/carolyn", "/var/lib/carol"),
              "/var/lib/<user>/.minecraft /var/lib/carolyn");
}

TEST(ScrubText, StreamedPiecesJoinToTheSameTextAcrossChunkEdges) {
    // Lines that straddle the 64 KiB pieces, a token line right after an --accessToken line at a
    // piece edge, and one line longer than a piece.
    std::string text;
    for (int i = 0; text.size() < 200'000; ++i) {
        text += "[main/INFO] C:\\Users\\Alice\\x /home/bob/y line " + std::to_string(i) + "\n";
        // True for i = 0, 997, 1994 and 2991: at about 50 bytes a line the text passes 200,000
        // bytes before i reaches 3988.
        if (i % 997 == 0) text += "  --accessToken\nsecret-" + std::to_string(i) + "\n";
    }
    // 70,000 bytes exceed one 65,536-byte piece. The final path has no line end, so the remainder
    // must still be scrubbed and handed out.
    text += std::string(70'000, 'q') + "\n/home/eve";
    std::string joined;
    std::size_t largest = 0;
    scrub_text_streamed(text, [&](std::string_view piece) {
        joined.append(piece);
        largest = std::max(largest, piece.size());
    });
    EXPECT_EQ(joined, scrub_text(text));
    EXPECT_GT(largest, 0u);
}

TEST(ScrubJsonValue, ChangesTextValuesOnlyAtEveryDepth) {
    // The doubled backslashes are JSON escapes for single ones. nlohmann::json sorts object keys,
    // so the dump gives b, deep, n, z whatever the input order.
    auto tree = nlohmann::json::parse(R"({
        "C:\\Users\\key": "C:\\Users\\val",
        "n": 5, "b": true, "z": null,
        "deep": [["--accessToken", "eyJ0eXAiOiJKV1QiLCJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.abc"], {"p": "/home/dave/x"}]
    })");
    scrub_json_value(tree);
    EXPECT_EQ(tree.dump(),
              R"({"C:\\Users\\key":"C:\\Users\\<user>","b":true,"deep":[["--accessToken","<redacted>"],)"
              R"({"p":"/home/<user>/x"}],"n":5,"z":null})");
}

}  // namespace
}  // namespace ruvo::crash
