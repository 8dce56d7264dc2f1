/*
 * Pins down the two rules for identifying a player. An id is accepted when it has exactly 32 hex
 * digits, whatever their case and wherever dashes stand between them, and comes out in one form,
 * so ids can be compared as plain text. A name is judged as it stands and never altered.
 */
#include "server/files/player.hpp"

#include <gtest/gtest.h>

#include "support/result_text.hpp"

namespace ruvo::server {
namespace {

TEST(PlayerUuid, GivesOneLowerCaseDashedFormOrRefuses) {
    constexpr std::string_view canonical = "069a79f4-44e9-4726-a5be-fca90e38aaf5";
    // Dashes are skipped wherever they are, so even "0-6-9-a-" passes, but no other separator is.
    // A text of dashes alone has no digits and is refused.
    const struct {
        std::string_view given;
        std::string_view expected;  // empty: refused
    } cases[] = {
        {"069a79f444e94726a5befca90e38aaf5", canonical},
        {"069A79F444E94726A5BEFCA90E38AAF5", canonical},
        {canonical, canonical},
        {"069A79F4-44E9-4726-A5BE-FCA90E38AAF5", canonical},
        {"-069a79f444e9-4726a5be-fca90e38aaf5-", canonical},
        {"0-6-9-a-79f444e94726a5befca90e38aaf5", canonical},
        {"069a79f444e94726a5befca90e38aaf", ""},     // 31 digits
        {"069a79f444e94726a5befca90e38aaf51", ""},   // 33 digits
        {"069a79f444e94726a5befca90e38aafg", ""},
        {"069a79f4 44e94726a5befca90e38aaf5", ""},
        {"069a79f4_44e9_4726_a5be_fca90e38aaf5", ""},
        {"069a79f444e94726a5befca90e38aa\xc3\xa9", ""},
        {"", ""},
        {"------------------------------------", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        const auto normal = normalize_player_uuid(c.given);
        EXPECT_EQ(normal ? *normal : normal.error(), c.expected.empty() ? "Invalid Minecraft profile ID." : c.expected);
        // Reading a profile from a bare id must give the same error as normalizing that id.
        EXPECT_EQ(test::error_of(read_player_profile(c.given)), test::error_of(normal));
    }
}

TEST(PlayerName, TakesOneToSixteenLettersDigitsOrUnderscores) {
    const struct {
        std::string_view name;
        bool valid;
    } cases[] = {
        {"Steve_01", true}, {"a", true}, {"A234567890123456", true}, {"_", true},
        {"", false}, {"A2345678901234567", false}, {"Steve-01", false}, {"Steve 01", false},
        {"St\xc3\xa9ve", false}, {"Steve.", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_valid_player_name(c.name), c.valid) << c.name;
}

}  // namespace
}  // namespace ruvo::server
