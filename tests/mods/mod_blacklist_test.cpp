/*
 * Checks the reading and writing of the blacklist and the logging of its messages, without any
 * network. A body is parsed into a list, or refused with a reason, and a parsed list is written
 * back in one fixed form that the tests compare as exact text. The tables pin down which loose
 * input is accepted and which mistake is named first. The last test checks that a log line reaches
 * both standard output and the event channel.
 */
#include "mods/mod_blacklist.hpp"

#include <cstdio>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "support/recording_app_handle.hpp"

namespace ruvo::mods {
namespace {

// Key order and the explicit null in the example already match the output form, so reading and
// writing must change nothing. An absent list is written as the JSON word null, not as an empty
// object.
TEST(ModBlacklist, ThePublishedExampleComesBackByteForByte) {
    const std::string_view example =
        R"({"minecraft_version":"1.21.1","incompatible_pairs":[{"mod_a":"a","version_a":"1","mod_b":"b","version_b":"2","action":"x","target_version":null}]})";
    auto read = deserialize_mod_blacklist(example);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(serialize_mod_blacklist_result(*read), example);
    EXPECT_EQ(serialize_mod_blacklist_result(std::nullopt), "null");
}

TEST(ModBlacklist, AcceptedBodiesAreAnsweredInTheFixedForm) {
    // A missing pair list becomes an empty array, and unknown keys are skipped even when they hold
    // nested values. Objects may have their keys in any order. Arrays are read by position, so a
    // pair of six strings has the target version last, and one of five gets null there.
    const struct {
        std::string_view body;
        std::string_view answer;
    } cases[] = {
        {R"({"minecraft_version":"1.21"})", R"({"minecraft_version":"1.21","incompatible_pairs":[]})"},
        {R"( ["1.21"] )", R"({"minecraft_version":"1.21","incompatible_pairs":[]})"},
        {R"({"note": {"x": [1]}, "minecraft_version":"1.21"})", R"({"minecraft_version":"1.21","incompatible_pairs":[]})"},
        {R"({"minecraft_version":"1","incompatible_pairs":[{"action":"x","mod_b":"b","version_b":"2","mod_a":"a","version_a":"1"}]})",
         R"({"minecraft_version":"1","incompatible_pairs":[{"mod_a":"a","version_a":"1","mod_b":"b","version_b":"2","action":"x","target_version":null}]})"},
        {R"(["1",[["a","1","b","2","x","3"],["c","1","d","2","y"]]])",
         R"({"minecraft_version":"1","incompatible_pairs":[{"mod_a":"a","version_a":"1","mod_b":"b","version_b":"2","action":"x","target_version":"3"},{"mod_a":"c","version_a":"1","mod_b":"d","version_b":"2","action":"y","target_version":null}]})"},
    };
    for (const auto& c : cases) {
        auto read = deserialize_mod_blacklist(c.body);
        ASSERT_TRUE(read) << c.body << ": " << read.error();
        EXPECT_EQ(serialize_mod_blacklist_result(*read), c.answer) << c.body;
    }
}

TEST(ModBlacklist, BadBodiesAreRefusedWhole) {
    // Four of the pair's five required fields, for a row that lacks only the action.
    const std::string pair = R"("mod_a":"a","version_a":"1","mod_b":"b","version_b":"2")";
    // A single bad pair refuses the entire body. When several fields are missing, the first in
    // field order is named: a pair with only mod_b reports mod_a. A wrong type is reported as soon
    // as it is met, before the missing fields. Null is a wrong type for the version, not a missing
    // one, and a third array element or a second document counts as trailing characters.
    const struct {
        std::string body;
        std::string_view named;  // what the reason must mention
    } cases[] = {
        {R"({"minecraft_version":"1","incompatible_pairs":[{)" + pair + "}]}", "missing field `action`"},
        {R"({"minecraft_version":"1","incompatible_pairs":[{"mod_a":"a","version_a":1}]})", "expected a string"},
        {R"({"minecraft_version":"1","incompatible_pairs":[{"mod_b":"b"}]})", "missing field `mod_a`"},
        {R"({"minecraft_version":"1","minecraft_version":"2"})", "duplicate field `minecraft_version`"},
        {R"({"incompatible_pairs":[]})", "missing field `minecraft_version`"},
        {R"({"minecraft_version":null})", "expected a string"},
        {R"(["1.21", [], 5])", "trailing characters"},
        {R"([])", "struct ModBlacklist"},
        {R"("1.21")", "struct ModBlacklist"},
        {R"({"minecraft_version":"1","incompatible_pairs":[5]})", "struct IncompatiblePair"},
        {R"({"minecraft_version":"1","incompatible_pairs":{}})", "expected a sequence"},
        {R"({"minecraft_version":"1"} {"minecraft_version":"2"})", "trailing characters"},
        {"", "EOF"},
    };
    for (const auto& c : cases) {
        auto read = deserialize_mod_blacklist(c.body);
        ASSERT_FALSE(read) << c.body;
        // Looks for a part of the reason only, so the text around it, such as a position, is not
        // fixed here.
        EXPECT_NE(read.error().find(c.named), std::string::npos) << c.body << ": " << read.error();
    }
}

TEST(ModBlacklist, LogLinesGoToStandardOutputAndTheFrontEnd) {
    test::RecordingAppHandle app;
    testing::internal::CaptureStdout();
    emit_blacklist_log(app, "[Blacklist] Fetching https://x.test/backend/blacklist.json \xE2\x80\xA6");
    emit_blacklist_log(app, "[Blacklist] HTTP 404 Not Found. Ignored");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "[Blacklist] Fetching https://x.test/backend/blacklist.json \xE2\x80\xA6\n"
              "[Blacklist] HTTP 404 Not Found. Ignored\n");
    const auto events = app.events();
    // Stops here if the count is wrong, because the checks below index into the list.
    ASSERT_EQ(events.size(), 2U);
    EXPECT_EQ(events[0].name, "blacklist:log");
    EXPECT_EQ(events[0].payload_json, "\"[Blacklist] Fetching https://x.test/backend/blacklist.json \xE2\x80\xA6\"");
    EXPECT_EQ(events[1].payload_json, "\"[Blacklist] HTTP 404 Not Found. Ignored\"");
}

}  // namespace
}  // namespace ruvo::mods
