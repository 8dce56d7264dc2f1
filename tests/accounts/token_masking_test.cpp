/*
 * Checks that token values are hidden in raw text and in parsed JSON while everything else,
 * spacing in raw text included, stays as it was.
 */
#include "accounts/token_masking.hpp"

#include <gtest/gtest.h>

namespace ruvo::accounts {
namespace {

TEST(TokenMasking, HidesEveryTokenMemberAndKeepsTheRestByteForByte) {
    // Member names match in any letter case, and the whole value goes, be it a number, null, array
    // or object. Form fields need a "=": a bare "token" stays, while "token=" is masked even when
    // empty.
    const std::pair<const char*, const char*> rows[] = {
        {R"({"refresh_token":"M.R3_BAY","error":"x"})", R"({"refresh_token":"<hidden>","error":"x"})"},
        {"{ \"a\" : [ {\"Access_TOKEN\" : 5}, 1 ] ,\n \"b\": {\"deep\": {\"idToken\": {\"k\": \"v\"}}}}",
         "{ \"a\" : [ {\"Access_TOKEN\" : \"<hidden>\"}, 1 ] ,\n \"b\": {\"deep\": {\"idToken\": \"<hidden>\"}}}"},
        {R"({"token":null,"tokens":["a","b"]})", R"({"token":"<hidden>","tokens":"<hidden>"})"},
        {R"({"error":"invalid_grant"})", R"({"error":"invalid_grant"})"},
        {R"(["refresh_token"])", R"(["refresh_token"])"},
        {"access_token=abc&expires_in=3600&Refresh_Token=def", "access_token=<hidden>&expires_in=3600&Refresh_Token=<hidden>"},
        {"token&x=1&token=", "token&x=1&token=<hidden>"},
        {"oops", "oops"},
        {"", ""},
        {"<html>token</html>", "<html>token</html>"},
    };
    for (const auto& [body, masked] : rows) EXPECT_EQ(mask_token_members(body), masked) << body;
}

TEST(TokenMasking, ParsedValuesAreMaskedAtEveryDepth) {
    auto value = nlohmann::json::parse(R"({"Token":"t","DisplayClaims":{"xui":[{"uhs":"1","xtoken":"s"}]}})");
    mask_token_members(value);
    // dump() writes the keys sorted, so DisplayClaims comes before Token.
    EXPECT_EQ(value.dump(), R"({"DisplayClaims":{"xui":[{"uhs":"1","xtoken":"<hidden>"}]},"Token":"<hidden>"})");
}

}  // namespace
}  // namespace ruvo::accounts
