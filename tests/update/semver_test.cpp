/*
 * Tests the reading of semantic versions and their order. Valid texts are parsed through one
 * helper and compared in pairs, while malformed ones must be refused with an error that quotes the
 * input.
 */
#include "update/semver.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace ruvo::update {
namespace {

// A text that fails to parse marks the test as failed and yields a default version, so the
// remaining pairs are still compared.
SemVer parsed(std::string_view text) {
    auto version = parse_semver(text);
    EXPECT_TRUE(version) << text << ": " << version.error();
    return version.value_or(SemVer{});
}

TEST(SemVer, PrecedenceRisesAlongTheChain) {
    // The order the SemVer 2.0.0 text gives, with numbers compared by value, not by text.
    const std::vector<std::string_view> rising = {
        "0.9.9",          "0.19.3",        "0.20.0-beta.1", "1.0.0-0",     "1.0.0-alpha", "1.0.0-alpha.1",
        "1.0.0-alpha.beta", "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0",
        "1.0.1",          "1.9.0",         "1.10.0",        "2.0.0",       "18446744073709551615.0.0"};
    // Each neighbouring pair is checked both ways, so a comparison that is right in one direction
    // alone is caught. The pair beta.2 and beta.11 would come out reversed if compared as text.
    for (std::size_t i = 0; i + 1 < rising.size(); ++i) {
        EXPECT_EQ(compare_precedence(parsed(rising[i]), parsed(rising[i + 1])), std::strong_ordering::less)
            << rising[i] << " < " << rising[i + 1];
        EXPECT_EQ(compare_precedence(parsed(rising[i + 1]), parsed(rising[i])), std::strong_ordering::greater)
            << rising[i + 1] << " > " << rising[i];
    }
}

TEST(SemVer, BuildMetadataHasNoPrecedence) {
    EXPECT_EQ(compare_precedence(parsed("1.2.3+build.1"), parsed("1.2.3+other")), std::strong_ordering::equal);
    EXPECT_EQ(compare_precedence(parsed("1.2.3-rc.1+001"), parsed("1.2.3-rc.1")), std::strong_ordering::equal);
    // Only the first hyphen opens the pre-release part; the later one belongs to the identifier
    // "1-x". Build metadata stays one string, dots included.
    const auto version = parsed("1.2.3-rc.1-x+exp.sha.5114f85");
    EXPECT_EQ(version.pre_release, (std::vector<std::string>{"rc", "1-x"}));
    EXPECT_EQ(version.build, "exp.sha.5114f85");
}

TEST(SemVer, LooseSpellingsAreRefused) {
    // Leading zeros are refused in the core numbers and in numeric pre-release parts, though build
    // metadata may have them, as +001 above shows. The 20-digit number is one more than 64 bits
    // can hold, while the chain above accepts the largest that fits.
    for (const std::string_view text : {"", "1", "1.2", "1.2.3.4", "v1.2.3", " 1.2.3", "1.2.3 ", "01.2.3", "1.02.3",
                                        "1.2.3-", "1.2.3-01", "1.2.3-a..b", "1.2.3-é", "1.2.3+", "1.2.3+a..b", "1.-2.3",
                                        "18446744073709551616.0.0", "a.b.c"}) {
        const auto version = parse_semver(text);
        ASSERT_FALSE(version) << text;
        EXPECT_TRUE(version.error().starts_with(fmt::format("\"{}\" is not a semantic version: ", text))) << version.error();
    }
}

}  // namespace
}  // namespace ruvo::update
