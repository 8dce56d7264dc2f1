/*
 * Covers the parts that sign-in and refresh build on: reading a token answer sent as JSON or as a
 * form, telling final login errors from the others, the slot for kept tokens, and the service
 * addresses. The parser is tested with a table of bodies and the fields expected from them. The
 * slot and the endpoints are shared state, so their tests depend on it being put back after use.
 */
#include "accounts/microsoft_tokens.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/http/endpoints.hpp"
#include "support/scoped_endpoints.hpp"

namespace ruvo::accounts {
namespace {

// Fields not named in `expected` keep their defaults, so each row also checks that nothing else
// was read from the body.
struct TokenAnswerCase {
    const char* name;
    std::string body;
    MicrosoftTokenAnswer expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its raw
// bytes.
void PrintTo(const TokenAnswerCase& row, std::ostream* out) { *out << row.name; }

class MicrosoftTokenAnswerRows : public ::testing::TestWithParam<TokenAnswerCase> {};

// Every row must parse: a field of the wrong type or out of range is dropped, and does not make
// the whole answer fail.
TEST_P(MicrosoftTokenAnswerRows, ReadAsTheServiceMeantThem) {
    const auto& row = GetParam();
    const auto answer = parse_microsoft_token_response(row.body);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, row.expected);
}

const MicrosoftTokenAnswer full_token_answer{.access_token = "EwA", .refresh_token = "M.R3", .expires_in = 3600};

// An expires_in of -1 is kept as its unsigned 64-bit pattern, 2^64 - 1, while 2^64 itself no
// longer fits and is absent. In forms only values are decoded, so "%41b+c" gives "Ab+c",
// unfinished escapes like "a%2" stay, and "access%5Ftoken" is an unknown key. A form key without
// "=" has an empty value, which differs from being absent. GoogleTest needs the row names to be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Forms, MicrosoftTokenAnswerRows,
    ::testing::Values(
        TokenAnswerCase{"json", R"({"token_type":"bearer","access_token":"EwA","refresh_token":"M.R3","expires_in":3600})",
                        full_token_answer},
        TokenAnswerCase{"form", "access_token=EwA&refresh_token=M.R3&expires_in=3600", full_token_answer},
        TokenAnswerCase{"json_around_white_space", "\u3000\n {\"access_token\":\"EwA\"}\r\n\u00a0",
                        {.access_token = "EwA"}},
        TokenAnswerCase{"numeric_access_token_is_absent", R"({"access_token":5,"refresh_token":"M.R3"})",
                        {.refresh_token = "M.R3"}},
        TokenAnswerCase{"expires_in_string", R"({"expires_in":"3600"})", {.expires_in = 3600}},
        TokenAnswerCase{"expires_in_string_with_plus", R"({"expires_in":"+3600"})", {.expires_in = 3600}},
        TokenAnswerCase{"expires_in_digits_and_letter", R"({"expires_in":"3600s"})", {}},
        TokenAnswerCase{"expires_in_fraction", R"({"expires_in":3600.5})", {}},
        TokenAnswerCase{"expires_in_negative_bit_for_bit", R"({"expires_in":-1})",
                        {.expires_in = 18446744073709551615ull}},
        TokenAnswerCase{"expires_in_beyond_u64", R"({"expires_in":"18446744073709551616"})", {}},
        TokenAnswerCase{"errors", R"({"error":"invalid_grant","error_description":"The code has expired."})",
                        {.error = "invalid_grant", .error_description = "The code has expired."}},
        TokenAnswerCase{"json_not_an_object", "{}", {}},
        TokenAnswerCase{"form_percent_and_plus", "access_token=%41b+c&error_description=50%&error=a%2",
                        {.access_token = "Ab+c", .error = "a%2", .error_description = "50%"}},
        TokenAnswerCase{"form_later_pair_wins", "access_token=one&access_token=two", {.access_token = "two"}},
        TokenAnswerCase{"form_pair_without_value", "access_token&expires_in=+7", {.access_token = "", .expires_in = 7}},
        TokenAnswerCase{"form_key_not_decoded", "access%5Ftoken=x", {}},
        TokenAnswerCase{"form_expires_in_bad", "expires_in=12a", {}}),
    [](const auto& row_info) { return std::string(row_info.param.name); });

TEST(MicrosoftTokenAnswer, FailuresNameWhatWentWrong) {
    EXPECT_EQ(parse_microsoft_token_response(" \n\t\r\n ").error(), "Microsoft token response was empty");
    EXPECT_EQ(parse_microsoft_token_response("").error(), "Microsoft token response was empty");
    // The body breaks off after the colon. The message has to carry a position, but the exact
    // column is left open.
    const auto broken = parse_microsoft_token_response(R"({"access_token":)");
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().starts_with("Microsoft token JSON invalid: ")) << broken.error();
    EXPECT_NE(broken.error().find(" at line 1 column "), std::string::npos) << broken.error();
    // "%FF" decodes to a byte that never occurs in UTF-8. That rejects the whole answer, even
    // though the access_token next to it is readable.
    const auto not_utf8 = parse_microsoft_token_response("error=%FF&access_token=x");
    ASSERT_FALSE(not_utf8);
    EXPECT_NE(not_utf8.error().find("utf-8"), std::string::npos) << not_utf8.error();
}

// A final error is one that trying again with the same tokens cannot cure. The comparison minds
// case, as "No minecraft profile found." shows. The last row is the message that the poll test
// sees answered with "resumable":true.
TEST(FinalLoginErrors, OnlyTheSevenPhrasesAreFinal) {
    const std::pair<const char*, bool> rows[] = {
        {"This Xbox account has been banned.", true},
        {"This Microsoft account has no Xbox profile. Create one at xbox.com or buy Minecraft first.", true},
        {"Accept the Xbox Terms of Service at login.live.com first.", true},
        {"XSTS is not available in your region.", true},
        {"This account requires age verification at login.live.com.", true},
        {"This account is under 18 and must be added to a Microsoft family group.", true},
        {"No Minecraft profile found. Purchase Minecraft Java or create a profile first.", true},
        {"No minecraft profile found.", false},
        {"Xbox Live auth failed (XErr 2148916239)", false},
        {"Minecraft login failed (429 Too Many Requests): ", false},
        {"Profile fetch failed (500 Internal Server Error): boom", false},
    };
    for (const auto& [message, final_error] : rows) EXPECT_EQ(is_final_login_error(message), final_error) << message;
}

TEST(KeptMicrosoftTokens, ReplaceTakeAndClear) {
    auto& slot = kept_microsoft_tokens();
    // Expects an empty slot at the start, so any earlier test in the same process must have
    // cleared what it kept.
    EXPECT_FALSE(slot.take());
    slot.replace({.access_token = "a1", .refresh_token = "r1"});
    // Replaces the first tokens without queueing them: one take returns "a2" and the next finds
    // nothing.
    slot.replace({.access_token = "a2", .refresh_token = "r2", .expires_in = 10});
    const auto taken = slot.take();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->access_token, "a2");
    EXPECT_EQ(taken->expires_in, 10u);
    EXPECT_FALSE(slot.take());
    slot.replace({.access_token = "a3"});
    slot.clear();
    EXPECT_FALSE(slot.take());
}

TEST(MicrosoftAddresses, FollowTheLoginEndpointWhileTheRedirectStays) {
    EXPECT_EQ(MICROSOFT_REDIRECT_URI.size(), 42u);
    // A default-constructed `Endpoints` holds the public addresses, whatever override is active
    // elsewhere.
    const core::http::Endpoints public_services;
    EXPECT_EQ(public_services.microsoft_login, "https://login.live.com");
    EXPECT_EQ(public_services.xbox_user_auth, "https://user.auth.xboxlive.com");
    EXPECT_EQ(public_services.xsts_auth, "https://xsts.auth.xboxlive.com");
    EXPECT_EQ(public_services.minecraft_services, "https://api.minecraftservices.com");
    // From here the authorize and token addresses follow the moved endpoint. The redirect is a
    // constant and must not move with them, since it is sent to Microsoft as part of the request
    // and recognised again by its exact text.
    test::ScopedEndpoints moved([](core::http::Endpoints& e) { e.microsoft_login = "http://127.0.0.1:4321"; });
    EXPECT_EQ(microsoft_authorize_url(), "http://127.0.0.1:4321/oauth20_authorize.srf");
    EXPECT_EQ(microsoft_token_url(), "http://127.0.0.1:4321/oauth20_token.srf");
    EXPECT_EQ(MICROSOFT_REDIRECT_URI, "https://login.live.com/oauth20_desktop.srf");
}

}  // namespace
}  // namespace ruvo::accounts
