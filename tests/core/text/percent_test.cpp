/*
 * Checks percent-decoding and encoding against fixed pairs, then feeds one into the other over all
 * byte values.
 */
#include "core/text/percent.hpp"

#include <gtest/gtest.h>

namespace ruvo::core {
namespace {

TEST(Percent, DecodesOnlyCompleteEscapes) {
    // In "%%41" the first sign has no two hex digits after it and stays, then "%41" becomes "A".
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"a%2Fb", "a/b"}, {"%41", "A"}, {"x%4", "x%4"}, {"%", "%"}, {"%zz%4g", "%zz%4g"},
        {"%e2%82%AC", "\xe2\x82\xac"}, {"100%25", "100%"}, {"%%41", "%A"},
    };
    for (const auto& [coded, plain] : cases) EXPECT_EQ(percent_decode(coded), plain) << coded;
}

TEST(Percent, EncodesAllButUnreservedAndRoundTrips) {
    EXPECT_EQ(percent_encode("a b/c~\xe2\x82\xac"), "a%20b%2Fc~%E2%82%AC");
    // The flag leaves slashes as they are, so a path keeps its shape.
    EXPECT_EQ(percent_encode("a b/c", true), "a%20b/c");
    const std::string every_byte = [] {
        std::string text;
        for (int c = 0; c < 256; ++c) text.push_back(static_cast<char>(c));
        return text;
    }();
    EXPECT_EQ(percent_decode(percent_encode(every_byte)), every_byte);
}

}  // namespace
}  // namespace ruvo::core
