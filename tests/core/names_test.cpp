/*
 * Runs tables of names through the general file name rule and the stricter server rule, then
 * checks the server rule on whole relative paths. For the general rule, validate_file_name and
 * is_safe_file_name must agree on every case. The two rules also differ in their errors: the
 * general one quotes the name, the server one has a fixed text.
 */
#include "core/names.hpp"

#include <string>

#include <gtest/gtest.h>

#include "support/text.hpp"

namespace ruvo::core {
namespace {

struct NameCase {
    std::string name;
    bool accepted;
};

using test::repeat;

TEST(ValidateFileName, AcceptsOrRefusesWithTheWholeName) {
    // The limit is 255 bytes, not characters. The name with a NUL is built with an explicit
    // length, since a plain literal would stop at the NUL and become the acceptable `a`.
    const NameCase cases[] = {
        {"settings.json", true},
        {".cache", true},  // a leading full stop is allowed
        {" leading space", true},
        {"CON", true},  // no device-name rule here
        {repeat("a", 255), true},
        {repeat("\xc3\xa9", 100), true},  // 200 bytes
        {"", false},
        {repeat("a", 256), false},
        {repeat("\xc3\xa9", 128), false},  // 256 bytes, 128 characters
        {".", false},
        {"..", false},
        {"...", false},
        {"name.", false},
        {"name ", false},
        {"a:b", false},
        {"a/b", false},
        {"a\\b", false},
        {"a|b", false},
        {"a\"b", false},
        {"a*b", false},
        {"a<b>", false},
        {"a?b", false},
        {std::string("a\0b", 3), false},
        {"tab\there", false},
        {"del\x7f", false},
        {"next\xc2\x85line", false},  // U+0085
        {"\xc2\x9f", false},          // U+009F
        {"\xc2\xa0nbsp", true},       // U+00A0 is not a control character
        {"bad\xff", false},
    };
    for (const auto& c : cases) {
        const auto result = validate_file_name(c.name);
        // PrintToString keeps control and invalid bytes readable in a failure message.
        EXPECT_EQ(result.has_value(), c.accepted) << testing::PrintToString(c.name);
        EXPECT_EQ(is_safe_file_name(c.name), c.accepted) << testing::PrintToString(c.name);
        if (!result) {
            EXPECT_EQ(result.error(), "Unsafe file name: " + c.name);
        }
    }
}

TEST(ValidateServerFileName, AppliesTheStricterServerRule) {
    // Device names are refused in any letter case and with any extension, judged by the part
    // before the first full stop: `prn.tar.gz` counts as `prn`. COM and LPT need exactly one
    // decimal digit to count, so `COM10` passes. Here the limit is 180, and a leading full stop is
    // refused.
    const NameCase cases[] = {
        {"server.properties", true},
        {repeat("a", 180), true},
        {"COM", true},
        {"COM10", true},
        {"LPT10", true},
        {"LPT", true},
        {"CONFIG", true},
        {"console.log", true},
        {"COM\xc2\xb9", true},  // a superscript one is not a decimal digit
        {repeat("a", 181), false},
        {"", false},
        {".hidden", false},
        {".", false},
        {"..", false},
        {"aux.json", false},
        {"LPT9", false},
        {"com0.txt", false},
        {"con.txt", false},
        {"Nul", false},
        {"prn.tar.gz", false},
        {"world ", false},
        {"world.", false},
        {std::string("a\0b", 3), false},
        {"a\xc2\x80", false},
        {"a:b", false},
        {"bad\xff", false},
    };
    for (const auto& c : cases) {
        const auto result = validate_server_file_name(c.name);
        EXPECT_EQ(result.has_value(), c.accepted) << testing::PrintToString(c.name);
        if (!result) {
            EXPECT_EQ(result.error(), "Invalid server file or folder name.");
        }
    }
}

TEST(ServerPathNames, EveryNameOfTheRelativePathIsChecked) {
    // `world//region` and `world/` both contain an empty name, which is refused like any other bad
    // name and not skipped.
    const std::pair<std::string_view, bool> cases[] = {
        {"world/region/r.0.0.mca", true}, {"level.dat", true},  {"world/CON/x", false},
        {"world/.hidden", false},         {"world//region", false}, {"world/", false},
    };
    for (const auto& [relative, accepted] : cases)
        EXPECT_EQ(validate_server_path_names(relative).has_value(), accepted) << relative;
}

}  // namespace
}  // namespace ruvo::core
