/*
 * Runs redact_access_token over a table of log lines, with the token known or left empty, and
 * compares the whole resulting line.
 */
#include "launch/token_redaction.hpp"

#include <gtest/gtest.h>

namespace ruvo::launch {
namespace {

struct RedactionCase {
    std::string line;
    std::string token;
    std::string expected;
};

class TokenRedaction : public ::testing::TestWithParam<RedactionCase> {};

TEST_P(TokenRedaction, HidesTheTokenAndTheArgumentValue) {
    EXPECT_EQ(redact_access_token(GetParam().line, GetParam().token), GetParam().expected);
}

// An empty token leaves only the value after --accessToken to hide, whether a space, a tab or an
// equals sign comes between. The token 0 is not replaced, since that would garble the coordinates
// in the same line.
INSTANTIATE_TEST_SUITE_P(
    Lines, TokenRedaction,
    ::testing::Values(
        RedactionCase{"java_command: Main --username Steve --accessToken eyJhbGciOi.x --version 1.21", "",
                      "java_command: Main --username Steve --accessToken <redacted> --version 1.21"},
        RedactionCase{"--accessToken=SECRET --accessToken\tOTHER", "", "--accessToken=<redacted> --accessToken\t<redacted>"},
        RedactionCase{"token eyJhbGciOi.x seen twice: eyJhbGciOi.x", "eyJhbGciOi.x", "token <redacted> seen twice: <redacted>"},
        RedactionCase{"--accessToken eyJhbGciOi.x", "eyJhbGciOi.x", "--accessToken <redacted>"},
        RedactionCase{"offline player 0 at 0,0", "0", "offline player 0 at 0,0"},
        RedactionCase{"ends with --accessToken", "", "ends with --accessToken"},
        RedactionCase{"nothing to hide", "eyJhbGciOi.x", "nothing to hide"}));

}  // namespace
}  // namespace ruvo::launch
