// instances.json as the reader takes it: every key required, either form, nothing checked
// beyond the shape.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "settings/instances.hpp"

namespace ruvo::settings {
namespace {

// The object form takes its keys in any order and ignores unknown ones such as `icon`; the array
// form goes by position. An active id that matches nothing, repeated ids, empty names and relative
// paths pass through unchanged, so code that uses the list must cope with them.
TEST(InstancesReader, ReadsBothFormsAsTheyStand) {
    const InstancesConfig one{"default", {{"default", ".minecraft", "/games/mc"}}};
    const struct {
        std::string text;
        InstancesConfig expected;
    } cases[] = {
        {R"({"active_id":"default","instances":[]})", {"default", {}}},
        {R"(["default",[["default",".minecraft","/games/mc"]]])", one},
        {R"({"instances":[{"id":"default","icon":"x","name":".minecraft","path":"/games/mc"}],"active_id":"default"})",
         one},
        {R"({"active_id":"nobody","instances":[{"id":"a","name":"","path":"rel"},{"id":"a","name":"B","path":"/b"}]})",
         {"nobody", {{"a", "", "rel"}, {"a", "B", "/b"}}}},
    };
    for (const auto& c : cases) {
        auto from_text = read_instances_config(c.text);
        ASSERT_TRUE(from_text) << c.text << ": " << from_text.error();
        EXPECT_EQ(*from_text, c.expected) << c.text;
        // The same text goes through an already parsed JSON value as well, because both ways in
        // must give the same record.
        auto from_value = json::read_value<InstancesConfig>(nlohmann::ordered_json::parse(c.text));
        ASSERT_TRUE(from_value) << c.text;
        EXPECT_EQ(*from_value, c.expected) << c.text;
    }
}

// Columns count from 1. A missing field is reported at the brace that closes its object:
// `{"instances":[]}` has 16 characters, hence column 16. A wrong null is reported at its last
// letter, a repeated key at its closing quote, and trailing text at its first character. These
// messages are compared in full, so a change of wording or position in the reader shows here.
TEST(InstancesReader, RefusesAnyFaultWithItsPosition) {
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {R"({"instances":[]})", "missing field `active_id` at line 1 column 16"},
        {R"({"active_id":"default"})", "missing field `instances` at line 1 column 23"},
        {R"({"active_id":"d","instances":[{"id":"d","name":"n"}]})", "missing field `path` at line 1 column 51"},
        {R"({"active_id":"d","instances":[["d","n"]]})",
         "invalid length 2, expected struct GameInstance with 3 elements at line 1 column 39"},
        {R"(["d"])", "invalid length 1, expected struct InstancesConfig with 2 elements at line 1 column 5"},
        {R"(["d",[],1])", "trailing characters at line 1 column 9"},
        {R"({"active_id":null,"instances":[]})", "invalid type: null, expected a string at line 1 column 17"},
        {R"({"active_id":"d","instances":null})", "invalid type: null, expected a sequence at line 1 column 33"},
        {R"({"active_id":"d","instances":[null]})",
         "invalid type: null, expected struct GameInstance at line 1 column 34"},
        {R"({"active_id":"d","instances":[],"instances":[]})", "duplicate field `instances` at line 1 column 43"},
        {R"({"active_id":"d","instances":[]}{})", "trailing characters at line 1 column 33"},
        {"7", "invalid type: integer `7`, expected struct InstancesConfig at line 1 column 1"},
    };
    for (const auto& c : cases) {
        auto read = read_instances_config(c.text);
        // This must be fatal, since the next line reads the error and there is none after a
        // successful read.
        ASSERT_FALSE(read) << c.text;
        EXPECT_EQ(read.error(), c.message) << c.text;
    }
}

}  // namespace
}  // namespace ruvo::settings
