// The agent's messages as the relay reads them, and the relay's control texts as the agent reads
// them.

#include <gtest/gtest.h>

#include "relay/relay_protocol.hpp"

namespace ruvo::relay {
namespace {

TEST(WriteAgentMessage, IsCompactWithTheKeysInOrderAndVersionAsANumber) {
    EXPECT_EQ(write_agent_message(RegisterMessage{.host = "a.play.ruvohost.example", .token = "ab\"c"}),
              R"({"type":"register","version":1,"host":"a.play.ruvohost.example","token":"ab\"c"})");
    EXPECT_EQ(write_agent_message(DataMessage{.host = "a.play.ruvohost.example", .token = "t", .id = "I\u00e9"}),
              "{\"type\":\"data\",\"version\":1,\"host\":\"a.play.ruvohost.example\",\"token\":\"t\",\"id\":\"I\u00e9\"}");
}

// "ok ready", "ok connect <id>", or the reader's text.
std::string read_outcome(std::string_view text) {
    auto control = read_relay_control(text);
    if (!control) return control.error();
    // get_if gives null when the variant holds another alternative, so what is not a Connect is
    // reported as ready. The id is part of the outcome, which lets a case check the value that was
    // read.
    if (const auto* connect = std::get_if<control::Connect>(&*control)) return "ok connect " + connect->id;
    return "ok ready";
}

TEST(ReadRelayControl, ReadsOnlyWellFormedControlTexts) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;  // an outcome, or the start of the reader's text
    };
    // The two kinds differ in strictness. A ready passes with unknown keys, even with an id that
    // is a number, whereas a connect fails on an extra key, a repeated id or an id that is no
    // text.
    const std::vector<Case> cases = {
        {"ready", R"({"type":"ready"})", "ok ready"},
        {"ready ignores other keys", R"({"type":"ready","motd":{"x":[1]},"id":5})", "ok ready"},
        {"white space around the value", " \n{\"type\":\"ready\"}\t ", "ok ready"},
        {"connect", R"({"type":"connect","id":"abc"})", "ok connect abc"},
        {"type after id", R"({"id":"abc","type":"connect"})", "ok connect abc"},
        {"connect with another key", R"({"type":"connect","id":"abc","x":1})", "unknown field `x`"},
        {"connect with a repeated id", R"({"type":"connect","id":"a","id":"b"})", "duplicate field `id`"},
        {"connect without id", R"({"type":"connect"})", "missing field `id`"},
        {"id not text", R"({"type":"connect","id":7})", "invalid type"},
        {"no type", R"({"id":"abc"})", "missing field `type`"},
        {"unknown type", R"({"type":"hello"})", "unknown variant `hello`"},
        {"a second value after it", R"({"type":"ready"}{})", "trailing characters"},
        {"not JSON", "ready", "expected value"},
    };
    for (const auto& [name, text, expected] : cases) {
        const std::string outcome = read_outcome(text);
        // Only the start has to match, so a case names the kind of error and the reader may add
        // more after it, such as a position.
        EXPECT_TRUE(outcome.starts_with(expected)) << name << ": " << outcome;
    }
}

}  // namespace
}  // namespace ruvo::relay
