/*
 * Checks a wildcard matcher that must cover the whole text. A pattern is compiled first, which
 * either gives an object to match with or an error that quotes the pattern. Matching respects
 * case, and "/" and "\\" are interchangeable as literal separators.
 */
#include "config/label_pattern.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace ruvo::config {
namespace {

TEST(LabelPattern, MatchesWholeTextsByItsWildcards) {
    const struct {
        const char* pattern;
        const char* text;
        bool matches;
    } cases[] = {
        {"main", "main", true},
        {"main", "Main", false},
        {"main", "main2", false},
        {"main", "mai", false},
        {"", "", true},
        {"a?c", "abc", true},
        {"a?c", "a/c", true},         // "?" takes a separator too
        {"a?c", "ac", false},
        {"a*", "a", true},            // the empty run
        {"a*", "a/b\\c", true},
        {"*.js", ".js", true},        // a leading "." is an ordinary character
        {"a/b", "a\\b", true},        // a literal separator matches either
        {"a\\b", "a/b", true},
        {"mailto:*", "mailto:", true},
        {"https://*", "HTTPS://x", false},
        {"http://*", "http:\\\\host", true},
        {"[abc]x", "bx", true},
        {"[abc]x", "dx", false},
        {"[a-c]", "b", true},
        {"[!a-c]", "b", false},
        {"[!a-c]", "d", true},
        {"[]a]", "]", true},          // "]" first in a set belongs to it
        {"[!]a]", "]", false},
        {"[!]a]", "b", true},
        {"[a-]", "-", true},
        {"**", "", true},
        {"**", "a/b/c", true},
        {"**/c", "c", true},
        {"**/c", "a/b/c", true},
        {"**/c", "ab/xc", false},
        {"a/**", "a", true},
        {"a/**", "a/b/c", true},
        {"a/**", "ab", false},
        {"a/**/b", "a/b", true},
        {"a/**/b", "a/x/y/b", true},
        {"a/**/b", "a\\x\\b", true},
        {"a/**/b", "axb", false},
        {"*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},  // stays fast without a match
    };
    for (const auto& c : cases) {
        auto pattern = LabelPattern::compile(c.pattern);
        // Stops the test on a failed compilation, since the pattern is dereferenced next.
        ASSERT_TRUE(pattern) << c.pattern << ": " << pattern.error();
        EXPECT_EQ(pattern->matches(c.text), c.matches) << c.pattern << " against " << c.text;
    }
}

TEST(LabelPattern, RefusesBadWildcards) {
    // "**" must fill a whole component, so "a**" and "**a" are refused, as are three or more
    // stars. "[]" counts as unclosed because a "]" in first place is a member of the set.
    for (const char* text : {"***", "main***", "a****b", "a**", "**a", "a/**b", "a**/b", "[abc", "[!", "x[", "[]"}) {
        auto pattern = LabelPattern::compile(text);
        ASSERT_FALSE(pattern) << text;
        EXPECT_TRUE(pattern.error().starts_with(fmt::format("invalid pattern `{}`: ", text))) << pattern.error();
    }
}

TEST(LabelPattern, TellsARecursivePattern) {
    // Only "**" makes a pattern recursive; a single "*" does not, although it crosses separators
    // too.
    EXPECT_TRUE(LabelPattern::compile("a/**")->is_recursive());
    EXPECT_FALSE(LabelPattern::compile("a/*")->is_recursive());
    EXPECT_EQ(LabelPattern::compile("server-overview")->text(), "server-overview");
}

}  // namespace
}  // namespace ruvo::config
