// The reading types on their own: integer widths, floating point, and the names of variants.
#include <functional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "json_fixtures.hpp"

namespace ruvo::json::fixtures {
namespace {

using nlohmann::ordered_json;

// Reads `text` as T from both sources; gives the two messages, or the value written back.
struct Outcome {
    std::string from_text;
    std::string from_value;
};

// Reads the same text twice, straight from the text and through a parsed ordered_json, so a
// difference between the two readers shows up. The text must be well-formed JSON, because
// ordered_json::parse throws on anything else and the test would end there.
template <class T>
Outcome read_as(std::string_view text) {
    const auto a = read_text<T>(text);
    const auto b = read_value<T>(ordered_json::parse(text));
    // A value that was read goes back through to_json_value, so an expected success is compact
    // JSON and not the input text: `1` read as a double comes back as `1.0`. Only the message of
    // the text reader has its position taken off, which leaves the two messages comparable.
    return {a ? dump_compact(to_json_value(*a)) : without_position(a.error()),
            b ? dump_compact(to_json_value(*b)) : b.error()};
}

// The target type is hidden behind a std::function, so one table can mix cases for several types.
struct TypeCase {
    std::function<Outcome(std::string_view)> read;
    std::string text;
    std::string expected;  // the value written back, or the message without its position
};

// Holds both sources to one expected string, so a message has to read the same whether the input
// was text or a parsed value. The input is printed on failure, since the loop gives no other hint
// of which case failed.
void expect_outcomes(std::span<const TypeCase> cases) {
    for (const auto& c : cases) {
        const auto outcome = c.read(c.text);
        EXPECT_EQ(outcome.from_text, c.expected) << c.text;
        EXPECT_EQ(outcome.from_value, c.expected) << c.text;
    }
}

TEST(JsonTypes, IntegersAreCheckedAgainstTheirWidth) {
    // The instantiations of read_as share one function type, so a single `auto` declaration can
    // hold them all as function pointers.
    const auto u8 = read_as<std::uint8_t>, u16 = read_as<std::uint16_t>, u32 = read_as<std::uint32_t>,
               u64 = read_as<std::uint64_t>, i32 = read_as<std::int32_t>, i64 = read_as<std::int64_t>;
    // Each width is tried at a limit and one past it: 255 fits u8, 256 does not. An integer out of
    // range is an invalid value, while another kind of JSON is an invalid type. `8e0` counts as
    // floating point although it is whole. 18446744073709551616 is 2^64, one more than the
    // parser's unsigned integer can hold, so it arrives as a double and is refused by type, not by
    // value.
    const TypeCase cases[] = {
        {u8, "255", "255"},
        {u8, "256", "invalid value: integer `256`, expected u8"},
        {u16, "65535", "65535"},
        {u16, "65536", "invalid value: integer `65536`, expected u16"},
        {u32, "4294967295", "4294967295"},
        {u32, "4294967296", "invalid value: integer `4294967296`, expected u32"},
        {u32, "-1", "invalid value: integer `-1`, expected u32"},
        {u32, "0", "0"},
        {u32, "8.0", "invalid type: floating point `8.0`, expected u32"},
        {u32, "8e0", "invalid type: floating point `8.0`, expected u32"},
        {u32, "0.5", "invalid type: floating point `0.5`, expected u32"},
        {u32, "\"8\"", "invalid type: string \"8\", expected u32"},
        {u32, "false", "invalid type: boolean `false`, expected u32"},
        {u32, "{}", "invalid type: map, expected u32"},
        {u64, "18446744073709551615", "18446744073709551615"},
        {u64, "18446744073709551616", "invalid type: floating point `18446744073709551616.0`, expected u64"},
        {i32, "2147483647", "2147483647"},
        {i32, "2147483648", "invalid value: integer `2147483648`, expected i32"},
        {i32, "-2147483648", "-2147483648"},
        {i32, "-2147483649", "invalid value: integer `-2147483649`, expected i32"},
        {i64, "-9223372036854775808", "-9223372036854775808"},
        {i64, "9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64"},
    };
    expect_outcomes(cases);
}

TEST(JsonTypes, FloatingPointTakesAnyNumber) {
    // Integers are welcome here, unlike floats in the integer types, and gain a `.0` when written
    // back. A number inside a string is not converted, and null does not become a NaN or a zero.
    const auto f64 = read_as<double>;
    const TypeCase cases[] = {
        {f64, "1", "1.0"},
        {f64, "-3", "-3.0"},
        {f64, "0.1", "0.1"},
        {f64, "1e300", "1e+300"},
        {f64, "\"1\"", "invalid type: string \"1\", expected f64"},
        {f64, "null", "invalid type: null, expected f64"},
    };
    expect_outcomes(cases);
}

TEST(JsonTypes, OrderedMapsKeepTextOrderAndTakeValuesInKeyOrder) {
    using Ordered = nlohmann::ordered_map<std::string, std::string>;
    const std::string text = R"({"b": "1", "a": "2", "b": "3"})";
    // A repeated key keeps its first place and its last value.
    EXPECT_EQ(write_record_compact(read_text<Ordered>(text).value()), R"({"b":"3","a":"2"})");
    // ordered_json itself keeps `b` before `a`, and the writer is the same as above, so the
    // changed order comes from read_value, which takes the members by key. Code that needs the
    // order of the text has to use read_text.
    EXPECT_EQ(write_record_compact(read_value<Ordered>(ordered_json::parse(text)).value()), R"({"a":"2","b":"3"})");
}

TEST(JsonTypes, NamesOfferedForAnUnknownNameFollowTheirCount) {
    const std::string_view names[] = {"a", "b", "c"};
    const std::pair<std::size_t, std::string> cases[] = {
        {0, "unknown variant `x`, there are no variants"},
        {1, "unknown variant `x`, expected `a`"},
        {2, "unknown variant `x`, expected `a` or `b`"},
        {3, "unknown variant `x`, expected one of `a`, `b`, `c`"},
    };
    for (const auto& [count, message] : cases) {
        // The span covers the first `count` names, so 2 offers `a` and `b`, and 0 gives an empty
        // list with its own wording. A count may not go past the three names in the array.
        EXPECT_EQ(detail::unknown_variant_text("x", std::span(names, count)), message);
    }
}

enum class Letter { a, b, c };

// The parameter has no name because only its type matters: it picks this overload for Letter. The
// call to or_one_key_object goes with the object form that the test below reads beside the plain
// string.
constexpr auto json_variants(For<Letter>) {
    return variants<Letter>({{"a", Letter::a}, {"b", Letter::b}, {"c", Letter::c}}).or_one_key_object();
}

TEST(JsonTypes, StringEnumsMayAlsoComeAsAnObjectOfOneNullMember) {
    const auto letter = read_as<Letter>;
    // An object must have exactly one member, its key must be a known name and its value must be
    // null. Each breach has its own message: `{}` fails on its length, `{"B": null}` on the name,
    // `{"b": 0}` on the value. Both accepted forms are written back as the plain string, so `{"b":
    // null}` returns as `"b"`.
    const TypeCase cases[] = {
        {letter, R"("b")", R"("b")"},
        {letter, R"({"b": null})", R"("b")"},
        {letter, R"({ "c" : null })", R"("c")"},
        {letter, R"("B")", "unknown variant `B`, expected one of `a`, `b`, `c`"},
        {letter, R"({"B": null})", "unknown variant `B`, expected one of `a`, `b`, `c`"},
        {letter, R"({"b": 0})", "invalid type: integer `0`, expected unit"},
        {letter, R"({"b": {}})", "invalid type: map, expected unit"},
        {letter, R"({})", "invalid length 0, expected a map with a single key"},
        {letter, R"({"a": null, "b": null})",
         "invalid type: map with more than one key, expected a map with a single key"},
        {letter, "3", "invalid type: integer `3`, expected a string or map"},
        {letter, "true", "invalid type: boolean `true`, expected a string or map"},
        {letter, "null", "invalid type: null, expected a string or map"},
        {letter, "[]", "invalid type: sequence, expected a string or map"},
    };
    expect_outcomes(cases);
}

TEST(JsonTypes, FoundStringsAreShownEscaped) {
    EXPECT_EQ(value_error<std::uint32_t>(R"("a\"b\\c\nd\u0001")"),
              R"(invalid type: string "a\"b\\c\nd\u{1}", expected u32)");
}

TEST(JsonTypes, PairsAreArraysOfExactlyTwo) {
    const auto pair = read_as<std::pair<std::string, std::uint16_t>>;
    // The length in a message is that of the whole array, so `["a",1,2]` reports 3 and not the
    // first surplus place. Each element follows the rules of its own type: 70000 is over 65535 and
    // fails as a u16, with the same message as a lone number.
    const TypeCase cases[] = {
        {pair, R"(["a",1])", R"(["a",1])"},
        {pair, "[]", "invalid length 0, expected a tuple of size 2"},
        {pair, R"(["a"])", "invalid length 1, expected a tuple of size 2"},
        {pair, R"(["a",1,2])", "invalid length 3, expected a tuple of size 2"},
        {pair, R"([1,1])", "invalid type: integer `1`, expected a string"},
        {pair, R"(["a",70000])", "invalid value: integer `70000`, expected u16"},
        {pair, R"({"a":1})", "invalid type: map, expected a tuple of size 2"},
    };
    expect_outcomes(cases);
}

}  // namespace
}  // namespace ruvo::json::fixtures
