// Records from both sources: absent values, faults and their messages, duplicate and unknown
// keys, and the array form.
#include <string>

#include <gtest/gtest.h>

#include "json_fixtures.hpp"

namespace ruvo::json::fixtures {
namespace {

using nlohmann::ordered_json;

struct MessageCase {
    std::string text;
    std::string message;  // from text; the value reader gives it without the position
};

// Runs every case through both readers, deriving the second expectation from the first. Cases must
// be well-formed JSON without repeated keys, because nlohmann's parser throws on the former fault
// and merges the latter before the value reader sees them.
template <class T>
void expect_messages(std::span<const MessageCase> cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(text_error<T>(c.text), c.message) << c.text;
        EXPECT_EQ(value_error<T>(c.text), without_position(c.message)) << c.text;
    }
}

// The expected Profile when ram_gb alone is given. The values are listed in member order, so a new
// or moved member of Profile must be matched here.
Profile only_ram(std::uint32_t ram) {
    return {"frosted", std::nullopt, true, ram, {}, {}, default_group(), Mode::reactive, 0, std::nullopt};
}

// Both documents give the same Profile: "Style" is skipped as unknown, and style still takes
// "frosted".
TEST(JsonRecord, MissingKeysTakeTheirValuesWhenAbsent) {
    EXPECT_EQ(read_both<Profile>(R"({"ram_gb": 8})"), only_ram(8));
    // A key that differs only in case is someone else's key.
    EXPECT_EQ(read_both<Profile>(R"({"Style": "solid", "ram_gb": 8})"), only_ram(8));
}

// A null is a present value, so it goes to the field's type and not to the absent value. An
// optional takes it as none, whereas a string such as style faults on it.
TEST(JsonRecord, PresentNullIsReadByTheFieldsType) {
    const auto profile = read_both<Profile>(R"({"ram_gb": 1, "version": null, "java": null})");
    EXPECT_EQ(profile.version, std::nullopt);
    EXPECT_EQ(profile.java, std::nullopt);
    const auto set = read_both<Profile>(R"({"ram_gb": 1, "version": "1.20", "java": 17})");
    EXPECT_EQ(set.version, "1.20");
    EXPECT_EQ(set.java, 17u);
}

// In text, a scalar of the wrong kind is reported at its last character: in {"style": 5} the 5
// stands at column 11. A sequence is reported before its bracket is consumed, so [8] starting at
// column 12 gives column 11. A missing field is reported at the object's closing brace.
TEST(JsonRecord, ProfileFaultsNameTheFieldTypeAndValue) {
    // The integer cases sit just past the limits: 4294967296 is 2^32 for u32 and 2147483648 is
    // 2^31 for i32. Numbers are shown by value and not as typed, so 8e0 appears as `8.0`. Several
    // documents lack ram_gb too, yet the bad value is named, since it is met before the end of the
    // object shows what is missing.
    const MessageCase cases[] = {
        {"{}", "missing field `ram_gb` at line 1 column 2"},
        {R"({"style": 5})", "invalid type: integer `5`, expected a string at line 1 column 11"},
        {R"({"ram_gb": -1})", "invalid value: integer `-1`, expected u32 at line 1 column 13"},
        {R"({"ram_gb": 4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 21"},
        {R"({"ram_gb": 8.0})", "invalid type: floating point `8.0`, expected u32 at line 1 column 14"},
        {R"({"ram_gb": 8e0})", "invalid type: floating point `8.0`, expected u32 at line 1 column 14"},
        {R"({"ram_gb": "8"})", "invalid type: string \"8\", expected u32 at line 1 column 14"},
        {R"({"ram_gb": null})", "invalid type: null, expected u32 at line 1 column 15"},
        {R"({"ram_gb": true})", "invalid type: boolean `true`, expected u32 at line 1 column 15"},
        {R"({"ram_gb": [8]})", "invalid type: sequence, expected u32 at line 1 column 11"},
        {R"({"ram_gb": 1, "style": null})", "invalid type: null, expected a string at line 1 column 27"},
        {R"({"ram_gb": 1, "video": 1})", "invalid type: integer `1`, expected a boolean at line 1 column 24"},
        {R"({"ram_gb": 1, "jvm_args": {"a": null}})",
         "invalid type: null, expected a string at line 1 column 36"},
        {R"({"ram_gb": 1, "jvm_args": []})", "invalid type: sequence, expected a map at line 1 column 26"},
        {R"({"ram_gb": 1, "options": 5})", "invalid type: integer `5`, expected a map at line 1 column 26"},
        {R"({"ram_gb": 1, "group": {"id": "x"}})", "missing field `name` at line 1 column 34"},
        {R"({"ram_gb": 1, "group": null})", "invalid type: null, expected struct Group at line 1 column 27"},
        {R"({"ram_gb": 1, "group": ["x"]})",
         "invalid length 1, expected struct Group with 3 elements at line 1 column 28"},
        {R"({"ram_gb": 1, "group": {"id": "a", "name": "b", "items": [1]}})",
         "invalid type: integer `1`, expected a string at line 1 column 59"},
        {R"({"ram_gb": 1, "mode": "Video"})",
         "unknown variant `Video`, expected one of `reactive`, `custom`, `video` at line 1 column 29"},
        {R"({"ram_gb": 1, "mode": 3})", "invalid type: integer `3`, expected a string at line 1 column 23"},
        {R"({"ram_gb": 1, "shift": 2147483648})",
         "invalid value: integer `2147483648`, expected i32 at line 1 column 33"},
        {R"({"ram_gb": 1, "java": -5})", "invalid value: integer `-5`, expected u32 at line 1 column 24"},
        {R"("abc")", "invalid type: string \"abc\", expected struct Profile at line 1 column 5"},
        {"null", "invalid type: null, expected struct Profile at line 1 column 4"},
        {"[1]", "invalid type: integer `1`, expected a string at line 1 column 2"},
    };
    expect_messages<Profile>(cases);
}

// A fault belongs to the innermost record: the last case reports `path` at column 57, the closing
// brace of the inner object, not that of the outer one.
TEST(JsonRecord, InstanceFaultsNameTheRecord) {
    const MessageCase cases[] = {
        {R"({"instances": []})", "missing field `active_id` at line 1 column 17"},
        {R"({"active_id": "d"})", "missing field `instances` at line 1 column 18"},
        {R"({"active_id": null, "instances": []})", "invalid type: null, expected a string at line 1 column 18"},
        {R"({"active_id": "d", "instances": null})",
         "invalid type: null, expected a sequence at line 1 column 36"},
        {R"({"active_id": "d", "instances": [5]})",
         "invalid type: integer `5`, expected struct Instance at line 1 column 34"},
        {R"({"active_id": "d", "instances": [{"id": "a", "name": "b"}]})",
         "missing field `path` at line 1 column 57"},
    };
    expect_messages<Instances>(cases);
}

TEST(JsonRecord, ValueReaderVisitsKeysInByteOrderAndTextInDocumentOrder) {
    // Both style and options are wrong here, so the message tells which one a reader visited
    // first. Text meets style first, while by byte order "options" comes before "ram_gb" and
    // "style".
    const std::string text = R"({"style": 4, "options": 5, "ram_gb": 1})";
    EXPECT_EQ(text_error<Profile>(text), "invalid type: integer `4`, expected a string at line 1 column 11");
    EXPECT_EQ(value_error<Profile>(text), "invalid type: integer `5`, expected a map");
}

TEST(JsonRecord, ShortArraysNameTheFirstPositionWithoutAnAbsentValue) {
    const MessageCase cases[] = {
        // Positions 0 to 2 have absent values, so the count is always that of `ram_gb`.
        {"[]", "invalid length 3, expected struct Profile with 10 elements at line 1 column 2"},
        {R"(["a"])", "invalid length 3, expected struct Profile with 10 elements at line 1 column 5"},
        {R"(["a", null, true])", "invalid length 3, expected struct Profile with 10 elements at line 1 column 17"},
    };
    // Even the empty array reports 3 and not 0: the reader fills positions 0, 1 and 2 from their
    // absent values and stops at ram_gb, the first that has none.
    expect_messages<Profile>(cases);

    // Every field required: the count is that of the elements present.
    const MessageCase instances[] = {
        {"[]", "invalid length 0, expected struct Instances with 2 elements at line 1 column 2"},
        {R"(["d"])", "invalid length 1, expected struct Instances with 2 elements at line 1 column 5"},
        {R"(["d", [["a", "b"]]])", "invalid length 2, expected struct Instance with 3 elements at line 1 column 17"},
    };
    // In the last case the outer array is complete, so the fault is that of the inner Instance, at
    // its own closing bracket in column 17.
    expect_messages<Instances>(instances);
}

TEST(JsonRecord, ArrayFormReadsFieldsByPosition) {
    // Starts from the absent values, so the six positions after ram_gb, which the array leaves
    // out, are expected to match those of an object with missing keys.
    Profile four = only_ram(16);
    four.style = "solid";
    four.version = "1.20";
    four.video = false;
    EXPECT_EQ(read_both<Profile>(R"(["solid", "1.20", false, 16])"), four);

    // Fills all ten positions, with values that differ from the absent ones apart from the null
    // version. The group is itself in array form, which shows that the form nests.
    const Profile full{"s", std::nullopt, false, 2, {{"a", "b"}}, {{"k", ordered_json::array({1})}},
                       Group{"g", "G", {"i"}}, Mode::video, -5, 17u};
    EXPECT_EQ(read_both<Profile>(R"(["s", null, false, 2, {"a": "b"}, {"k": [1]}, ["g", "G", ["i"]], "video", -5, 17])"),
              full);

    EXPECT_EQ(read_both<Instances>(R"(["default", [["default", ".minecraft", "/home/p/.minecraft"]]])"),
              (Instances{"default", {{"default", ".minecraft", "/home/p/.minecraft"}}}));
}

// The text reader stops at the first element beyond the last field, here "d" at column 14, without
// knowing how many follow. The value reader has the whole array at hand and reports its size, 4.
TEST(JsonRecord, LongArraysFailDifferentlyFromTextAndFromValues) {
    const std::string instance = R"(["a","b","c","d"])";
    EXPECT_EQ(text_error<Instance>(instance), "trailing characters at line 1 column 14");
    EXPECT_EQ(value_error<Instance>(instance), "invalid length 4, expected fewer elements in array");
    // With nothing after the comma, the fault is the comma itself, reported at the closing bracket
    // in column 14.
    EXPECT_EQ(text_error<Instance>(R"(["a","b","c",])"), "trailing comma at line 1 column 14");

    // Eleven elements for ten fields. The group ["g", "G"] is one short but valid, since items may
    // be absent, so the extra 1 at column 61 is the only fault.
    const std::string profile = R"(["s", null, false, 2, {}, {}, ["g", "G"], "video", 0, null, 1])";
    EXPECT_EQ(text_error<Profile>(profile), "trailing characters at line 1 column 61");
    EXPECT_EQ(value_error<Profile>(profile), "invalid length 11, expected fewer elements in array");
}

TEST(JsonRecord, RepeatedKeysInTextFailUnlessTheRecordTakesTheLast) {
    const MessageCase cases[] = {
        {R"({"ram_gb": 8, "ram_gb": 8})", "duplicate field `ram_gb` at line 1 column 22"},
        // A first null counts as seen.
        {R"({"version": null, "ram_gb": 1, "version": "x"})", "duplicate field `version` at line 1 column 40"},
        // Reported at the key, before its second value is looked at.
        {R"({"style": "a", "style": 5})", "duplicate field `style` at line 1 column 22"},
    };
    // Text only: nlohmann's parser has already merged repeated keys by the time the value reader
    // runs, so these faults cannot arise there. The columns are those of the closing quote of the
    // second key.
    for (const auto& c : cases) EXPECT_EQ(text_error<Profile>(c.text), c.message) << c.text;

    // The later name replaces the first, and count, given once between them, is kept.
    EXPECT_EQ(read_text<Strict>(R"({"name": "a", "count": 1, "name": "b"})").value(), (Strict{"b", 1}));
}

// The duplicate check covers a record's field names and not the keys of a map field, so both
// sources agree on the last value for typed and raw maps alike.
TEST(JsonRecord, RepeatedKeysInsideMapFieldsKeepTheLastValue) {
    const auto profile =
        read_both<Profile>(R"({"ram_gb": 1, "jvm_args": {"a": "1", "a": "2"}, "options": {"k": 1, "k": [2]}})");
    EXPECT_EQ(profile.jvm_args, (std::map<std::string, std::string>{{"a", "2"}}));
    EXPECT_EQ(profile.options.at("k"), ordered_json::array({2}));
}

TEST(JsonRecord, RawValuesAreHeldAsParsed) {
    const auto profile = read_both<Profile>(R"({"ram_gb": 1, "options": {"n": null, "a": [1, {"b": -2.5}], "o": {}}})");
    // at() throws for a missing key, so this also shows that a null entry is kept in the map and
    // not dropped.
    EXPECT_EQ(profile.options.at("n"), nullptr);
    // The dump is compact and keeps -2.5 as a number, so the nested value is compared in full
    // through one string.
    EXPECT_EQ(profile.options.at("a").dump(), R"([1,{"b":-2.5}])");
    EXPECT_EQ(profile.options.at("o"), ordered_json::object());
}

// The unknown key is reported at its closing quote, column 33, before its value is read. The array
// is refused at column 0, before its bracket is consumed. The initializer of count is no absent
// value, so leaving count out is still a fault.
TEST(JsonRecord, StrictRecordRefusesUnknownKeysAndTheArrayForm) {
    const MessageCase cases[] = {
        {R"({"name": "a", "count": 1, "extra": 0})",
         "unknown field `extra`, expected `name` or `count` at line 1 column 33"},
        {R"(["a", 1])", "invalid type: sequence, expected struct Strict at line 1 column 0"},
        {R"({"name": "a"})", "missing field `count` at line 1 column 13"},
    };
    expect_messages<Strict>(cases);
}

}  // namespace
}  // namespace ruvo::json::fixtures
