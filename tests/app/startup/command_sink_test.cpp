// The start-up's command sink hands the dispatcher's answer to the shell in the same kind: a
// value, an error text, or a rejection that is JSON already.

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/startup/shell_wiring.hpp"

namespace ruvo::app {
namespace {

using Kind = shell::Outcome::Kind;

TEST(StartupCommandSink, TheAnswerKeepsItsKindOnTheWayToTheShell) {
    struct Case {
        void (*answer)(commands::AnswerChannel&);
        Kind kind;
        std::string text;
    };
    const Case cases[] = {
        {[](commands::AnswerChannel& a) { a.succeed(R"({"id":1})"); }, Kind::resolved, R"({"id":1})"},
        {[](commands::AnswerChannel& a) { a.fail(R"(Not "here".)"); }, Kind::rejected, R"(Not "here".)"},
        {[](commands::AnswerChannel& a) { a.reject_json(R"({"message":"x"})"); }, Kind::rejected_json,
         R"({"message":"x"})"},
    };
    for (const auto& c : cases) {
        std::optional<shell::Outcome> delivered;
        shell::CommandCall call{.name = "get_settings", .answer = shell::Answer([&](shell::Outcome o) { delivered = o; })};
        AppSlot no_app;
        auto converted = to_command_call(call, no_app);
        ASSERT_TRUE(converted) << converted.error();
        c.answer(converted->answer);
        ASSERT_TRUE(delivered) << c.text;
        EXPECT_EQ(delivered->kind, c.kind) << c.text;
        EXPECT_EQ(delivered->text, c.text);
    }
}

}  // namespace
}  // namespace ruvo::app
