/*
 * Checks the small JSON files kept beside a server: any value written with two-space indentation,
 * the marker saying that the owner is set up, and maps from string to string. Maps are written in
 * byte order and read back through a reader with a limit of 1 MiB, which the player lists share. A
 * missing map file reads as an empty map, while a file that is too large, malformed or of another
 * shape gives an error.
 */
#include "server/files/server_json.hpp"

#include <gtest/gtest.h>

#include "server/files/player_lists.hpp"
#include "support/result_text.hpp"
#include "support/temp_dir.hpp"
#include "support/text.hpp"

namespace ruvo::server {
namespace {

using test::error_of;

class ServerJson : public test::TempDirTest {};

TEST_F(ServerJson, WritesPrettyJsonWithoutAFinalLineFeed) {
    const struct {
        const char* label;
        // This type keeps the order in which keys were added, so "b" has to stay ahead of "a"; a
        // sorting type would swap them.
        nlohmann::ordered_json value;
        std::string bytes;
    } cases[] = {
        {"empty list", nlohmann::ordered_json::array(), "[]"},
        {"empty object", nlohmann::ordered_json::object(), "{}"},
        {"nested", {{"b", {1, nlohmann::ordered_json::object()}}, {"a", "x"}},
         "{\n  \"b\": [\n    1,\n    {}\n  ],\n  \"a\": \"x\"\n}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(write_json_value(temp / "value.json", c.value));
        EXPECT_EQ(test::TempDir::read(temp / "value.json"), c.bytes);
    }
}

TEST_F(ServerJson, OwnerMarkerIsTheFourBytesTrue) {
    ASSERT_TRUE(write_owner_initialized(temp / "ruvo-owner-initialized.json"));
    // The marker is a bare JSON value; a final line feed would make it five bytes and fail here.
    EXPECT_EQ(test::TempDir::read(temp / "ruvo-owner-initialized.json"), "true");
}

TEST_F(ServerJson, StringMapsGoOutInByteOrderAndReadBack) {
    // In byte order upper case comes before lower case, so "Zeta" moves from last to first.
    const StringMap rules{{"keepInventory", "true"}, {"doDaylightCycle", "false"}, {"Zeta", "1"}};
    ASSERT_TRUE(write_rules_json(temp / "ruvo-rules.json", rules));
    EXPECT_EQ(test::TempDir::read(temp / "ruvo-rules.json"),
              "{\n  \"Zeta\": \"1\",\n  \"doDaylightCycle\": \"false\",\n  \"keepInventory\": \"true\"\n}");
    EXPECT_EQ(read_server_json_bounded(temp / "ruvo-rules.json").value_or(StringMap{}), rules);
    // The fallback is a map that is not empty, so a failed read cannot pass for the empty map
    // expected of a missing file.
    EXPECT_EQ(read_server_json_bounded(temp / "missing.json").value_or(StringMap{{"failed", ""}}), StringMap{});
}

// The limit is the reader's, not the parser's: a valid map one byte too long is refused.
TEST_F(ServerJson, DataReadersStopOneByteAboveOneMebibyte) {
    const std::string map_head = "{\"k\": \"v\"}";
    const std::string list_head = "[]";
    // Spaces after a JSON value are allowed, so padding changes the size and nothing else. size
    // must not be below the head's length, or the subtraction would wrap.
    const auto padded = [](const std::string& head, std::size_t size) { return head + std::string(size - head.size(), ' '); };
    for (const std::size_t size : {std::size_t{1048576}, std::size_t{1048577}}) {
        SCOPED_TRACE(size);
        // 1048576 is 1024 * 1024 and is still accepted.
        const bool fits = size == 1048576;
        temp.write("rules.json", padded(map_head, size));
        temp.write("ops.json", padded(list_head, size));
        const auto map = read_server_json_bounded(temp / "rules.json");
        const auto list = read_player_list(temp / "ops.json");
        EXPECT_EQ(error_of(map), fits ? "(success)" : "File exceeds its size limit.");
        EXPECT_EQ(error_of(list), fits ? "(success)" : "File exceeds its size limit.");
    }
}

TEST_F(ServerJson, AStringMapOfAnotherShapeCannotBeRead) {
    // In turn: a value that is no string, a list, text after the map, a map left open, and an
    // empty file. The last differs from a missing file, which reads as an empty map.
    for (const char* text : {R"({"a": 1})", R"(["a"])", R"({"a": "b"} x)", R"({"a": "b")", ""}) {
        SCOPED_TRACE(text);
        temp.write("ruvo-plan-runs.json", text);
        const auto read = read_server_json_bounded(temp / "ruvo-plan-runs.json");
        EXPECT_TRUE(error_of(read).starts_with("Could not read server data: ")) << error_of(read);
    }
}

TEST_F(ServerJson, AFolderInPlaceOfTheFileGivesTheSystemsText) {
    // A folder exists under the name, so it must not be mistaken for a missing file and read as an
    // empty map.
    std::filesystem::create_directories(temp / "ruvo-rules.json");
    EXPECT_EQ(error_of(read_server_json_bounded(temp / "ruvo-rules.json")), "Is a directory (os error 21)");
}

}  // namespace
}  // namespace ruvo::server
