/*
 * Checks that random_hex_token gives 64 lower-case hex digits, enough for 32 bytes, and that two
 * calls in a row give different tokens.
 */
#include "core/random.hpp"

#include <regex>

#include <gtest/gtest.h>

namespace ruvo::core {
namespace {

TEST(RandomHexToken, IsSixtyFourLowerCaseHexDigitsAndFresh) {
    const std::regex shape("[0-9a-f]{64}");
    const auto first = random_hex_token();
    const auto second = random_hex_token();
    EXPECT_TRUE(std::regex_match(first, shape)) << first;
    EXPECT_TRUE(std::regex_match(second, shape)) << second;
    EXPECT_NE(first, second);
}

}  // namespace
}  // namespace ruvo::core
