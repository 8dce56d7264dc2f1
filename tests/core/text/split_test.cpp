/*
 * Checks that splitting at a character gives one piece more than there are separators.
 */
#include "core/text/split.hpp"

#include <gtest/gtest.h>

namespace ruvo::core {
namespace {

TEST(SplitText, KeepsEveryPieceEmptyOnesIncluded) {
    using Pieces = std::vector<std::string_view>;
    // So the empty text still gives one empty piece, and a lone "." gives two.
    const std::pair<std::string_view, Pieces> cases[] = {
        {"", {""}},
        {"a", {"a"}},
        {"1.20.4", {"1", "20", "4"}},
        {"a..b", {"a", "", "b"}},
        {".a.", {"", "a", ""}},
        {".", {"", ""}},
    };
    for (const auto& [text, pieces] : cases) EXPECT_EQ(split_text(text, '.'), pieces) << text;
    EXPECT_EQ(split_text("g:a:1", ':'), (Pieces{"g", "a", "1"})) << "only the separator asked for cuts";
    EXPECT_EQ(split_text("g.a:1", ':'), (Pieces{"g.a", "1"}));
}

}  // namespace
}  // namespace ruvo::core
