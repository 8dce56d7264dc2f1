/*
 * Checks parsing, printing and ordering of semantic versions. Valid texts must survive the trip
 * through parse_semantic_version and to_text unchanged, invalid ones must give an error that
 * quotes them, and a rising list is compared pair by pair in both directions.
 */
#include "config/semantic_version.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace ruvo::config {
namespace {

TEST(SemanticVersion, ReadsAndWritesBackValidVersions) {
    // The long number is 2^64 - 1, the largest major accepted; the next test refuses the number
    // one above it. Leading zeros are fine in build metadata such as "+007", but not in a numeric
    // pre-release part such as "-01".
    for (const char* text : {"0.19.3", "1.0.0-alpha.1", "1.0.0+20130313144700", "1.0.0-rc.1+build.1.abc",
                             "18446744073709551615.0.0", "0.0.0-0.a--b", "1.2.3+007"}) {
        auto version = parse_semantic_version(text);
        ASSERT_TRUE(version) << text << ": " << version.error();
        EXPECT_EQ(to_text(*version), text);
    }
    // The loop has already asserted that this same text parses, so the result is dereferenced
    // without a check.
    const auto product = parse_semantic_version("0.19.3");
    EXPECT_EQ(product->major, 0u);
    EXPECT_EQ(product->minor, 19u);
    EXPECT_EQ(product->patch, 3u);
    EXPECT_TRUE(product->pre_release.empty());
    EXPECT_TRUE(product->build_metadata.empty());
}

TEST(SemanticVersion, RefusesWhatIsNotOne) {
    for (const char* text : {"0.19", "0.19.3.1", "", "v0.19.3", "0.019.3", "0.19.x", "0.19.3-", "0.19.3+",
                             "0.19.3-01", "0.19.3-a..b", "0.19.3-a_b", "18446744073709551616.0.0", " 0.19.3",
                             "-1.0.0"}) {
        auto version = parse_semantic_version(text);
        ASSERT_FALSE(version) << text;
        EXPECT_TRUE(version.error().starts_with(fmt::format("`{}` is not a semantic version: ", text)))
            << version.error();
    }
}

TEST(SemanticVersion, OrdersByPrecedence) {
    // Each is lower than the next.
    const char* ascending[] = {"0.19.3-beta", "0.19.3", "0.19.4", "0.20.0", "1.0.0-alpha", "1.0.0-alpha.1",
                               "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",
                               "1.0.0", "2.0.0", "10.0.0"};
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        const auto lower = *parse_semantic_version(ascending[i]);
        const auto higher = *parse_semantic_version(ascending[i + 1]);
        EXPECT_EQ(compare_precedence(lower, higher), std::strong_ordering::less) << ascending[i];
        EXPECT_EQ(compare_precedence(higher, lower), std::strong_ordering::greater) << ascending[i];
    }
    // Build metadata takes no part in precedence, so versions that differ in it alone compare
    // equal.
    EXPECT_EQ(compare_precedence(*parse_semantic_version("1.0.0+a"), *parse_semantic_version("1.0.0+b")),
              std::strong_ordering::equal);
}

}  // namespace
}  // namespace ruvo::config
