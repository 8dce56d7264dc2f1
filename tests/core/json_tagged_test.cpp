// Internally tagged unions: the tag anywhere in the object, the array form, and the writer.
#include <string>

#include <gtest/gtest.h>

#include "json_fixtures.hpp"

namespace ruvo::json::fixtures {
namespace {

using nlohmann::ordered_json;

// In an object the tag may stand anywhere, while in an array it is the element at index 0 and the
// alternative's fields follow it. The clear_cache case carries a version_id that its record does
// not have, which is skipped.
TEST(JsonTagged, TheTagSelectsTheAlternativeWhereverItStands) {
    const std::pair<std::string, Command> cases[] = {
        {R"({"op": "set_ram_gb", "value": 8})", SetRam{8}},
        {R"({"value": 8, "op": "set_ram_gb"})", SetRam{8}},
        {R"({"op": "add_mod", "slug": "s"})", AddMod{"s", std::nullopt, true, std::nullopt}},
        {R"({"op": "add_mod", "title": "T", "slug": "s", "enabled": false, "version_id": null})",
         AddMod{"s", "T", false, std::nullopt}},
        {R"({"op": "clear_cache", "version_id": "1.20"})", ClearCache{}},
        {R"({"op": "clear_natives_cache"})", ClearNatives{}},
        {R"(["set_ram_gb", 8])", SetRam{8}},
        {R"(["add_mod", "s"])", AddMod{"s", std::nullopt, true, std::nullopt}},
        {R"(["clear_cache"])", ClearCache{}},
        {R"(["clear_natives_cache", "1.20"])", ClearNatives{"1.20"}},
    };
    for (const auto& [text, command] : cases) {
        // Comparing variants checks the alternative held as well as its members, so a wrong choice
        // fails even when the members look alike.
        EXPECT_TRUE(read_both<Command>(text) == command) << text;
    }
}

// Lengths in the array messages leave out the tag: ["add_mod"] has length 0 of 4, and
// ["set_ram_gb", 8, 9] has length 2 where 1 is expected. Unlike plain records, an array that is
// too long gives the same fault from both sources, reported at the closing bracket.
TEST(JsonTagged, FaultsNameTheTagTheAlternativeOrTheUnion) {
    const std::pair<std::string, std::string> cases[] = {
        {R"({"value": 8})", "missing field `op` at line 1 column 12"},
        {R"({"op": "set_ram_gb"})", "missing field `value` at line 1 column 20"},
        {R"({"op": "Set_Ram_Gb", "value": 8})",
         "unknown variant `Set_Ram_Gb`, expected one of `set_ram_gb`, `add_mod`, `clear_cache`, "
         "`clear_natives_cache` at line 1 column 19"},
        {R"({"op": 5})", "invalid type: integer `5`, expected a string at line 1 column 8"},
        {R"({"op": "add_mod", "slug": "s", "enabled": null})",
         "invalid type: null, expected a boolean at line 1 column 46"},
        {R"("set_ram_gb")", "invalid type: string \"set_ram_gb\", expected internally tagged enum Command at line 1 column 12"},
        {"[]", "missing field `op` at line 1 column 2"},
        {R"(["add_mod"])", "invalid length 0, expected struct variant Command::AddMod with 4 elements at line 1 column 11"},
        // An optional field that the array form must still hold.
        {R"(["clear_natives_cache"])",
         "invalid length 0, expected struct variant Command::ClearNatives with 1 element at line 1 column 23"},
        {R"(["set_ram_gb", 8, 9])", "invalid length 2, expected 1 element in sequence at line 1 column 20"},
        {R"(["clear_cache", 1, 2])", "invalid length 2, expected 0 elements in sequence at line 1 column 21"},
    };
    for (const auto& [text, message] : cases) {
        EXPECT_EQ(text_error<Command>(text), message) << text;
        // The value reader must give the same words for every case, so each document here holds
        // one fault and no repeated keys.
        EXPECT_EQ(value_error<Command>(text), without_position(message)) << text;
    }
}

TEST(JsonTagged, TextFaultsInsideTheAlternativeKeepTheirOwnPosition) {
    // The tag comes last, so the members are read on a second pass over the text.
    EXPECT_EQ(text_error<Command>("{\"value\":\n -1, \"op\": \"set_ram_gb\"}"),
              "invalid value: integer `-1`, expected u32 at line 2 column 3");
    // Finding the tag first does not relax the duplicate check on the alternative's own fields.
    // Column 40 is the end of the second "value".
    EXPECT_EQ(text_error<Command>(R"({"op": "set_ram_gb", "value": 1, "value": 2})"),
              "duplicate field `value` at line 1 column 40");
    // The tag may not be repeated either, even with the same value.
    EXPECT_EQ(text_error<Command>(R"({"op": "set_ram_gb", "op": "set_ram_gb", "value": 1})"),
              "duplicate field `op` at line 1 column 25");
}

TEST(JsonTagged, WritesTheTagFirstAndEveryField) {
    // None of these fields has an omit rule, so an empty title is written as null, and enabled is
    // written though it equals its absent value.
    EXPECT_EQ(write_record_compact(Command{AddMod{"s", std::nullopt, true, std::nullopt}}),
              R"({"op":"add_mod","slug":"s","title":null,"enabled":true,"version_id":null})");
    // An alternative without fields is written as the tag alone.
    EXPECT_EQ(write_record_compact(Command{ClearCache{}}), R"({"op":"clear_cache"})");
    // Writes and reads back, from both sources, the largest u32, a command with all members set,
    // and one whose only member is none.
    for (const Command& command : {Command{SetRam{4294967295u}}, Command{AddMod{"s", "T", false, "v"}},
                                   Command{ClearNatives{}}}) {
        const auto written = write_record_compact(command);
        EXPECT_TRUE(read_both<Command>(written) == command) << written;
    }
}

}  // namespace
}  // namespace ruvo::json::fixtures
