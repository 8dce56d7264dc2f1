// The text reader and the value reader must agree: the same record, or the same message
// but for the position. Documents hold no repeated keys, which only text can express.
#include <string>

#include <gtest/gtest.h>

#include "json_fixtures.hpp"

namespace ruvo::json::fixtures {
namespace {

// Reads one document by both ways and compares the results. The text must be well-formed JSON,
// because parse() throws on a syntax error before there is anything to compare.
template <class T>
void expect_same_outcome(std::string_view text) {
    const auto from_text = read_text<T>(text);
    // The ordered type keeps keys as they stand in the text, so both readers meet the fields, and
    // thus the first error, in the same order.
    const auto from_value = read_value<T>(nlohmann::ordered_json::parse(text));
    // This has to stop the check: the lines below take a value or an error from both results,
    // which is only possible if they agree.
    ASSERT_EQ(from_text.has_value(), from_value.has_value())
        << text << "\ntext: " << (from_text ? "read" : from_text.error())
        << "\nvalue: " << (from_value ? "read" : from_value.error());
    if (from_text) {
        EXPECT_TRUE(*from_text == *from_value) << text;
    } else {
        // Only the text reader knows where in the text it failed, so its position is taken off
        // before the messages are compared.
        EXPECT_EQ(without_position(from_text.error()), from_value.error()) << text;
    }
}

TEST(JsonDifferential, ProfilesReadAlikeFromBothSources) {
    // The rows do not say which documents are valid, only that both readers must agree. They mix
    // objects with records written as arrays, unknown keys, wrong types and missing fields. The
    // numbers include the ends of the 32-bit ranges, -2147483648 and 4294967295.
    // 18446744073709551616 is 2^64, and -9223372036854775809 is one below the smallest 64-bit
    // integer; nlohmann keeps both as floating point, while the text reader meets the digits
    // themselves.
    const std::string documents[] = {
        R"({"ram_gb": 8})",
        R"({"style": "solid", "version": "1.21", "video": false, "ram_gb": 0, "jvm_args": {"1.20": "-Xss4m"},
            "options": {"z": [1, 2.5, "x"], "a": {"b": null}}, "group": {"id": "g", "name": "G", "items": ["a", ""]},
            "mode": "custom", "shift": -2147483648, "java": 4294967295})",
        R"({"unknown": {"deep": [[{}]]}, "ram_gb": 3, "mode": "video"})",
        R"({"ram_gb": 1, "group": ["g", "G"]})",
        R"(["", null, true, 5, {}, {}, ["g", "G", []], "reactive", 1, null])",
        R"(["\u00e9\ud83d\ude00", "v"   ,   false, 2])",
        R"({"video": true})",
        R"({"ram_gb": 1, "options": 5, "style": 4})",
        R"({"java": 1.5, "ram_gb": 1})",
        R"({"ram_gb": 1, "group": {"name": "n"}})",
        R"({"ram_gb": 1, "group": {"id": 1, "name": 2}})",
        R"({"ram_gb": 1, "jvm_args": {"a": "x", "b": 2}})",
        R"({"ram_gb": 1, "mode": ""})",
        R"({"ram_gb": 18446744073709551616})",
        R"({"ram_gb": -9223372036854775809})",
        R"(["a", 1])",
        R"([null])",
        "true",
        "12",
        "-1.5",
    };
    for (const auto& document : documents) expect_same_outcome<Profile>(document);
}

TEST(JsonDifferential, InstanceListsAndCommandsReadAlikeFromBothSources) {
    // An instance may be an object or an array, even side by side in one list. The last three rows
    // leave out a field in each form and give an object where a list belongs.
    const std::string instances[] = {
        R"({"active_id": "default", "instances": []})",
        R"({"instances": [{"id": "a", "name": "b", "path": "c", "icon": 1}, ["a", "b", "c"]], "active_id": "a"})",
        R"(["default", [["default", ".minecraft", "/home/p/.minecraft"]]])",
        R"({"active_id": "a", "instances": [{"id": "a", "name": "b"}]})",
        R"({"active_id": "a", "instances": [["a", "b"]]})",
        R"({"active_id": "a", "instances": {}})",
    };
    for (const auto& document : instances) expect_same_outcome<Instances>(document);

    // The `op` key need not come first, as the first row shows. The others leave out fields, give
    // null or a number as the operation, use arrays of different lengths, and pass 4294967296, one
    // more than 32 bits can hold.
    const std::string commands[] = {
        R"({"slug": "s", "op": "add_mod", "enabled": false})",
        R"({"op": "add_mod"})",
        R"({"op": "set_ram_gb", "value": 4294967296})",
        R"({"op": null})",
        R"(["add_mod", "s", null, true, null])",
        R"(["clear_natives_cache", null, null])",
        R"([5, 1])",
        "{}",
        "null",
    };
    for (const auto& document : commands) expect_same_outcome<Command>(document);
}

}  // namespace
}  // namespace ruvo::json::fixtures
