// The tokenizer: syntax errors and their positions, strings, numbers, depth and skipping.
#include <string>

#include <gtest/gtest.h>

#include "json_fixtures.hpp"

namespace ruvo::json::fixtures {
namespace {

using nlohmann::ordered_json;

struct SyntaxCase {
    std::string text;
    std::string message;
};

// At the end of input the column is that of the last character read, so the empty text gives
// column 0. Bad UTF-8 is reported at the first byte of the faulty sequence, however long it is. A
// lone surrogate is reported at the end of the escape that shows it: column 7 alone, column 13
// when a second escape follows that does not complete the pair.
TEST(JsonTextReader, RefusesMalformedTextWithThePositionOfTheFault) {
    const SyntaxCase cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        {"\xFF", "expected value at line 1 column 1"},
        {"\nx", "expected value at line 2 column 1"},
        {"{} {}", "trailing characters at line 1 column 4"},
        {"{}x", "trailing characters at line 1 column 3"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{\n  \"a\": [1,\n  2 3]\n}", "expected `,` or `]` at line 3 column 5"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
        {"[1", "EOF while parsing a list at line 1 column 2"},
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"\"a\\x\"", "invalid escape at line 1 column 4"},
        {"\"\\u12G4\"", "invalid escape at line 1 column 6"},
        {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"\"\xFF\"", "invalid UTF-8 at line 1 column 2"},
        {"\"\xC0\xAF\"", "invalid UTF-8 at line 1 column 2"},          // overlong "/"
        {"\"\xED\xA0\x80\"", "invalid UTF-8 at line 1 column 2"},      // encoded surrogate
        {"\"\xF4\x90\x80\x80\"", "invalid UTF-8 at line 1 column 2"},  // above U+10FFFF
        {"\"\xE2\x82\"", "invalid UTF-8 at line 1 column 2"},          // cut short
        {"\"\\uD800\"", "lone leading surrogate in hex escape at line 1 column 7"},
        {"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
        {"\"\\uDC00\"", "invalid unicode code point at line 1 column 7"},
        {"01", "invalid number at line 1 column 2"},
        {"-", "EOF while parsing a value at line 1 column 1"},
        {"-a", "invalid number at line 1 column 2"},
        {"1.", "invalid number at line 1 column 2"},
        {"1e", "invalid number at line 1 column 2"},
        {"1e400", "number out of range at line 1 column 5"},
        {"tru", "EOF while parsing a value at line 1 column 3"},
        {"nul!", "expected ident at line 1 column 4"},
    };
    for (const auto& c : cases) {
        // Reading as ordered_json accepts a value of any kind, so what fails here is the syntax
        // and not a type.
        EXPECT_EQ(text_error<ordered_json>(c.text), c.message) << c.text;
    }
}

TEST(JsonTextReader, DecodesEscapesSurrogatePairsAndKeepsUtf8) {
    const auto decoded = read_text<std::string>(R"("\u00e9\n\t\"\\\/\b\f\r\ud83d\ude00\u0000")");
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(*decoded, std::string("\xC3\xA9\n\t\"\\/\b\f\r\xF0\x9F\x98\x80") + '\0');

    // Unescaped characters of two, three and four bytes. They come through unchanged, so the
    // expected value is the text without its two quotes.
    const std::string raw = "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"";
    EXPECT_EQ(read_text<std::string>(raw).value(), raw.substr(1, raw.size() - 2));

    // An escaped key is decoded before it is compared with the field names.
    const auto escaped = read_text<Strict>(R"({"n\u0061me": "x", "count": 1})");
    ASSERT_TRUE(escaped) << escaped.error();
    EXPECT_EQ(escaped->name, "x");
}

// A fraction or an exponent makes a number floating point, even when its value is whole. Integers
// that fit neither 64-bit type turn into floating point: 18446744073709551615 is the last unsigned
// one and -9223372036854775808 the last signed one. "-0" loses its sign and is an unsigned 0.
// 1e-400 is too small for a double and becomes 0.0, whereas 1e400 is refused as out of range.
TEST(JsonTextReader, TellsIntegersFromFloatingPoint) {
    struct Case {
        std::string text;
        ordered_json::value_t type;
        std::string written;
    };
    using V = ordered_json::value_t;
    const Case cases[] = {
        {"8", V::number_unsigned, "8"},
        {"-1", V::number_integer, "-1"},
        {"-0", V::number_unsigned, "0"},
        {"8.0", V::number_float, "8.0"},
        {"8e0", V::number_float, "8.0"},
        {"1.5E+3", V::number_float, "1500.0"},
        {"0.1", V::number_float, "0.1"},
        {"18446744073709551615", V::number_unsigned, "18446744073709551615"},
        {"18446744073709551616", V::number_float, "1.8446744073709552e+19"},
        {"-9223372036854775808", V::number_integer, "-9223372036854775808"},
        {"-9223372036854775809", V::number_float, "-9.223372036854776e+18"},
        {"1e-400", V::number_float, "0.0"},
    };
    for (const auto& c : cases) {
        const auto value = read_text<ordered_json>(c.text);
        // Ends the test on a failed read, because the lines below dereference the result.
        ASSERT_TRUE(value) << c.text << ": " << value.error();
        EXPECT_EQ(value->type(), c.type) << c.text;
        EXPECT_EQ(value->dump(), c.written) << c.text;
    }
}

TEST(JsonTextReader, ReadsOneValueAndStopsJustAfterIt) {
    // The second value must stay unread. read_text would refuse it as trailing characters, while
    // read_at leaves it to the caller.
    TextReader reader(R"( [1, 2] {"next": true})");
    std::vector<int> numbers;
    ASSERT_TRUE(read_at(reader, numbers)) << reader.error();
    EXPECT_EQ(numbers, (std::vector<int>{1, 2}));
    // One leading space and the six characters of [1, 2] make 7, so the space before the next
    // value is not consumed.
    EXPECT_EQ(reader.offset(), 7u);
}

// A depth of 3 gives [[[]]]. The innermost array is empty, so the depth equals the number of
// opening brackets.
std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonTextReader, AllowsOneHundredAndTwentySevenLevelsCountingTheRecord) {
    EXPECT_EQ(text_error<ordered_json>(nested_arrays(127)), "");
    // The fault is reported at the bracket that goes one too deep, the 128th character.
    EXPECT_EQ(text_error<ordered_json>(nested_arrays(128)), "recursion limit exceeded at line 1 column 128");

    // The record and its map are the first two levels.
    const std::string prefix = R"({"ram_gb":1,"options":{"k":)";
    // 2 + 125 levels make 127, the most allowed. One more fails at the last opening bracket, 126
    // characters after the prefix.
    EXPECT_EQ(text_error<Profile>(prefix + nested_arrays(125) + "}}"), "");
    EXPECT_EQ(text_error<Profile>(prefix + nested_arrays(126) + "}}"),
              "recursion limit exceeded at line 1 column " + std::to_string(prefix.size() + 126));
}

// The limit of 127 levels applies to values that are kept and not to skipped ones, so skipping
// must not use up the call stack with depth.
TEST(JsonTextReader, SkipsUnknownMembersWhateverTheirDepth) {
    std::string deep_objects;
    for (int i = 0; i < 100000; ++i) deep_objects += R"({"a":)";
    // 100000 opened objects around a null, then as many closing braces.
    deep_objects += "null" + std::string(100000, '}');
    const std::string documents[] = {
        R"({"deep":)" + nested_arrays(100000) + R"(,"ram_gb":1})",
        R"({"ram_gb":1,"deep":)" + deep_objects + "}",
        R"({"ram_gb":1,"group":{"id":"a","name":"b","x":)" + nested_arrays(100000) + "}}",
        R"({"x":{"a":[1,"s",{"b":null},-2.5e3],"c":true,"d":{}},"ram_gb":1})",
    };
    for (const auto& document : documents) {
        const auto profile = read_text<Profile>(document);
        ASSERT_TRUE(profile) << profile.error();
        // ram_gb stands after the skipped member in two documents and before it in the others. A
        // skip that ended a byte too early or too late would break the rest of the read.
        EXPECT_EQ(profile->ram_gb, 1u);
    }
}

// Skipped text is still checked, including the kind of each bracket: in [[[]]} one array remains
// open when the brace arrives at column 22, so a comma or a closing bracket is expected there.
TEST(JsonTextReader, ChecksTheSyntaxOfSkippedMembers) {
    const SyntaxCase cases[] = {
        {R"({"ram_gb":1,"x":[1,}})", "expected value at line 1 column 20"},
        {"{\"ram_gb\":1,\"x\":\"\xFF\"}", "invalid UTF-8 at line 1 column 18"},
        {R"({"ram_gb":1,"x":{"a" 1}})", "expected `:` at line 1 column 22"},
        {R"({"ram_gb":1,"x":[[[]]})", "expected `,` or `]` at line 1 column 22"},
        {R"({"ram_gb":1,"x":01})", "invalid number at line 1 column 18"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text_error<Profile>(c.text), c.message) << c.text;
    }
}

}  // namespace
}  // namespace ruvo::json::fixtures
