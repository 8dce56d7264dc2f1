#include "core/text/utf8.hpp"

#include <gtest/gtest.h>

namespace ruvo::core {
namespace {

struct LossyCase {
    std::string_view bytes;
    std::string_view lossy;
};

// Well-formed edges and the ill-formed forms a careless decoder accepts: overlong encodings,
// surrogates, values above U+10FFFF, stray continuation bytes and cut-off sequences. Each
// ill-formed subpart stands for one U+FFFD.
TEST(Utf8Decoding, ReplacesEachIllFormedSubpartOnce) {
    const LossyCase cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"\x7f\xc2\x80\xdf\xbf", "\x7f\xc2\x80\xdf\xbf"},
        {"\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf", "\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf"},
        {"\xc0\xaf", "\uFFFD\uFFFD"},          // overlong '/'
        {"\xe0\x80\xaf", "\uFFFD\uFFFD\uFFFD"},  // overlong, three bytes
        {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},  // surrogate U+D800
        {"\xf4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"\xf5", "\uFFFD"},
        {"a\x80z", "a\uFFFDz"},
        {"\xe2\x82", "\uFFFD"},           // cut off at the end
        {"\xe2\x82z", "\uFFFDz"},         // cut off inside
        {"\xf0\x9f\x98", "\uFFFD"},
        {"\xf0\x9f\x98\xc3\xa9", "\uFFFD\xc3\xa9"},
        // Past a run of ASCII, which the check takes eight bytes at a time: at, across and just
        // after a word's edge.
        {"12345678\xff", "12345678\uFFFD"},
        {"1234567\xc3\xa9", "1234567\xc3\xa9"},
        {"1234567\xc3", "1234567\uFFFD"},
        {"123456789abcdef\xe2\x82\xac!", "123456789abcdef\xe2\x82\xac!"},
        {"123456789abcdefg\xed\xa0\x80", "123456789abcdefg\uFFFD\uFFFD\uFFFD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode_utf8_lossy(c.bytes), c.lossy) << testing::PrintToString(c.bytes);
        EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.lossy) << testing::PrintToString(c.bytes);
        EXPECT_EQ(decode_utf8(c.bytes).has_value(), c.bytes == c.lossy);
    }
}

TEST(Utf8Decoding, GivesScalarValuesAndEncodesThemBack) {
    const std::string_view text = "A\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";
    const auto scalars = decode_utf8(text);
    ASSERT_EQ(scalars, std::u32string(U"A\u00e9\u20ac\U0001F600"));
    std::string encoded;
    for (char32_t c : *scalars) append_utf8(encoded, c);
    EXPECT_EQ(encoded, text);
}

TEST(Utf8Trim, RemovesUnicodeWhiteSpaceOnly) {
    const struct {
        std::string_view text;
        std::string_view trimmed;
    } cases[] = {
        {"", ""},
        {" \t\n\v\f\r", ""},
        {"\xc2\x85\xc2\xa0name\xe3\x80\x80", "name"},                 // U+0085, U+00A0, U+3000
        {"\xe1\x9a\x80\xe2\x80\x8a x \xe2\x80\xaf\xe2\x81\x9f", "x"},  // U+1680, U+200A, U+202F, U+205F
        {"\xe2\x80\xa8" "a b" "\xe2\x80\xa9", "a b"},                  // U+2028, U+2029
        {"\xe2\x80\x8bzero\xe2\x80\x8b", "\xe2\x80\x8bzero\xe2\x80\x8b"},  // U+200B is not White_Space
        {"\xef\xbb\xbfmark", "\xef\xbb\xbfmark"},                          // nor is the byte-order mark
        {"\x80 ", "\x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trim_white_space(c.text), c.trimmed) << testing::PrintToString(c.text);
    }
}

TEST(Utf8Length, CountsAndCutsScalarValuesNotBytes) {
    const std::string_view text = "\xc3\xa9t\xc3\xa9\xf0\x9f\x98\x80";  // "été😀"
    EXPECT_EQ(count_scalar_values(text), 4u);
    EXPECT_EQ(truncate_scalar_values(text, 0), "");
    EXPECT_EQ(truncate_scalar_values(text, 3), "\xc3\xa9t\xc3\xa9");
    EXPECT_EQ(truncate_scalar_values(text, 9), text);
    EXPECT_EQ(count_scalar_values("a\x80\x80"), 3u);
}

TEST(Utf8Length, CutsBytesOnlyAtCharacterBoundaries) {
    const std::string_view text = "a\xe2\x82\xac\xf0\x9f\x98\x80";  // 1 + 3 + 4 bytes
    const struct {
        std::size_t max_bytes;
        std::string_view cut;
    } cases[] = {{0, ""}, {1, "a"}, {3, "a"}, {4, "a\xe2\x82\xac"}, {7, "a\xe2\x82\xac"}, {8, text}, {99, text}};
    for (const auto& c : cases) EXPECT_EQ(truncate_utf8_bytes(text, c.max_bytes), c.cut) << c.max_bytes;
}

TEST(Utf8LowerCase, UsesFullUnicodeMappingsOrAsciiOnly) {
    const struct {
        std::string_view text;
        std::string_view unicode;
        std::string_view ascii;
    } cases[] = {
        {"MiXeD 123", "mixed 123", "mixed 123"},
        {"\xc3\x84RGER", "\xc3\xa4rger", "\xc3\x84rger"},               // Ä
        {"\xc4\xb0", "i\xcc\x87", "\xc4\xb0"},                          // İ becomes two scalar values
        {"\xce\xa3\xce\x91\xce\xa3", "\xcf\x83\xce\xb1\xcf\x82", "\xce\xa3\xce\x91\xce\xa3"},  // final sigma
        {"K\xe2\x84\xaa", "kk", "k\xe2\x84\xaa"},                       // Kelvin sign
        {"A\xffZ", "a\xef\xbf\xbdz", "a\xffz"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_lower_unicode(c.text), c.unicode) << c.text;
        EXPECT_EQ(to_lower_ascii(c.text), c.ascii) << c.text;
    }
}

TEST(Utf8UpperCase, UsesFullUnicodeMappings) {
    const struct {
        std::string_view text;
        std::string_view upper;
    } cases[] = {
        {"warn 1", "WARN 1"},
        {"\xc3\x9f", "SS"},                      // ß becomes two letters
        {"stra\xc3\x9f" "e", "STRASSE"},
        {"\xc3\xa4rger", "\xc3\x84RGER"},           // ä
        {"\xef\xac\x81", "FI"},                     // the ﬁ ligature
        {"a\xffz", "A\xef\xbf\xbdZ"},
    };
    for (const auto& c : cases) EXPECT_EQ(to_upper_unicode(c.text), c.upper) << c.text;
}

TEST(DebugQuoted, EscapesQuotesBackslashesAndControlsAndNamesNone) {
    const struct {
        std::string_view text;
        std::string_view quoted;
    } cases[] = {
        {"application/json", "\"application/json\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"tab\there\nnew\r", "\"tab\\there\\nnew\\r\""},
        {std::string_view("nul\0x\x01\x7f", 7), "\"nul\\0x\\u{1}\\u{7f}\""},
        {"\xc3\xa9t\xc3\xa9", "\"\xc3\xa9t\xc3\xa9\""},  // printable beyond ASCII stays
    };
    for (const auto& c : cases) EXPECT_EQ(debug_quoted(c.text), c.quoted) << c.text;
    EXPECT_EQ(debug_option(std::nullopt), "None");
    EXPECT_EQ(debug_option(std::string("host")), "Some(\"host\")");
}

}  // namespace
}  // namespace ruvo::core
