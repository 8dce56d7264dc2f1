/*
 * Holds crash fix commands to one JSON form from three sides: the reader working on text, the
 * reader working on an already parsed value, and the writer. The reading tables put each text
 * through both readers, which have to agree on the command or on the cause of refusal, though the
 * wording around that cause may differ. The writing tests go from command to text and then back
 * through both readers.
 */
#include "crash/fix_commands.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json/text_reader.hpp"

namespace ruvo::crash {
namespace {

using Json = nlohmann::ordered_json;

Result<CrashFixCommand> from_text(std::string_view text) {
    json::TextReader reader(text);
    return deserialize_crash_fix_command(reader);
}

std::string written(const CrashFixCommand& command) {
    std::string out;
    serialize_crash_fix_command(command, out);
    return out;
}

struct ReadCase {
    const char* text;
    CrashFixCommand expected;
};

// A command is an object with op anywhere in it, or an array with op first and its fields after it
// in order. An optional field may be null or left out, and a left-out enabled of add_mod means
// true. Members the command does not have are skipped whatever they hold, like the title object on
// disable_mod. 4294967295 is the largest u32.
TEST(CrashFixCommandReading, BothReadersAgreeOnAccepted) {
    const std::vector<ReadCase> cases = {
        {R"({"op":"set_ram_gb","value":8})", fix::SetRamGb{8}},
        {R"({"value":8,"op":"set_ram_gb"})", fix::SetRamGb{8}},
        {R"({"op":"set_ram_gb","value":4294967295})", fix::SetRamGb{4294967295U}},
        {R"({"op":"set_java_major"})", fix::SetJavaMajor{}},
        {R"({"op":"set_java_major","version":null})", fix::SetJavaMajor{}},
        {R"({"op":"add_mod","slug":"sodium"})", fix::AddMod{"sodium", std::nullopt, true, std::nullopt}},
        {R"({"op":"disable_mod","slug":"sodium","title":{"any":[1]}})", fix::DisableMod{"sodium"}},
        {R"({"op":"clear_modpack_cache","version_id":"1.21"})", fix::ClearModpackCache{}},
        {R"(["set_ram_gb",8])", fix::SetRamGb{8}},
        {R"(["clear_launch_caches"])", fix::ClearLaunchCaches{}},
        {R"(["add_mod","sodium"])", fix::AddMod{"sodium", std::nullopt, true, std::nullopt}},
        {R"(["set_jvm_args","1.21",null])", fix::SetJvmArgs{"1.21", std::nullopt}},
    };
    for (const auto& c : cases) {
        auto text = from_text(c.text);
        ASSERT_TRUE(text) << c.text << ": " << text.error();
        EXPECT_EQ(*text, c.expected) << c.text;
        // ordered_json keeps members as written, so the value reader also meets value ahead of op
        // in the second case.
        auto value = deserialize_crash_fix_command_value(Json::parse(c.text));
        ASSERT_TRUE(value) << c.text << ": " << value.error();
        EXPECT_EQ(*value, c.expected) << c.text;
    }
}

struct RefusedCase {
    const char* text;
    const char* reason_part;
};

// Numbers are judged by how they are written: 1e3 is whole but parses as a float, and 4294967296
// is one past the largest u32. Op names match exactly, down to case and a trailing space. A null
// enabled of add_mod is refused although leaving it out is fine. In the array form
// clear_natives_cache still needs its one element, while clear_launch_caches is accepted alone.
TEST(CrashFixCommandReading, BothReadersRefuseWithTheCause) {
    const std::vector<RefusedCase> cases = {
        {R"({"op":"set_ram_gb","value":-1})", "u32"},
        {R"({"op":"set_ram_gb","value":8.5})", "expected u32"},
        {R"({"op":"set_ram_gb","value":1e3})", "expected u32"},
        {R"({"op":"set_ram_gb","value":"8"})", "expected u32"},
        {R"({"op":"set_ram_gb","value":4294967296})", "u32"},
        {R"({"op":"set_ram_gb"})", "missing field `value`"},
        {R"({"op":"add_mod","slug":"x","enabled":null})", "expected a boolean"},
        {R"({"op":"set_modpack_performance"})", "missing field `enabled`"},
        {R"({"op":"Set_ram_gb","value":8})", "unknown variant `Set_ram_gb`"},
        {R"({"op":"set_ram_gb ","value":8})", "unknown variant"},
        {R"({"op":1})", "expected a string"},
        {R"({"value":8})", "missing field `op`"},
        {R"("set_ram_gb")", "internally tagged enum CrashFixCommand"},
        {R"([])", "missing field `op`"},
        {R"(["clear_natives_cache"])", "struct variant CrashFixCommand::ClearNativesCache with 1 element"},
        {R"(["add_mod"])", "struct variant CrashFixCommand::AddMod with 4 elements"},
        {R"(["disable_mod","a","b"])", "expected 1 element in sequence"},
    };
    for (const auto& c : cases) {
        auto text = from_text(c.text);
        ASSERT_FALSE(text) << c.text;
        EXPECT_NE(text.error().find(c.reason_part), std::string::npos) << c.text << ": " << text.error();
        auto value = deserialize_crash_fix_command_value(Json::parse(c.text));
        ASSERT_FALSE(value) << c.text;
        EXPECT_NE(value.error().find(c.reason_part), std::string::npos) << c.text << ": " << value.error();
    }
}

// Tested on text alone: a parsed Json object holds each key once, so the repeat is gone before the
// value reader could see it.
TEST(CrashFixCommandReading, TextRefusesARepeatedFieldAndARepeatedOp) {
    EXPECT_FALSE(from_text(R"({"op":"disable_mod","slug":"a","slug":"b"})"));
    EXPECT_FALSE(from_text(R"({"op":"disable_mod","op":"enable_mod","slug":"a"})"));
}

TEST(CrashFixCommandReading, AnUnknownOpListsEveryOpInOrder) {
    const auto index = crash_fix_op_from_name("set_ram_gb");
    ASSERT_TRUE(index);
    // The index is the op's place in the list, from 0 for the first to 20 for the last.
    EXPECT_EQ(*index, 0U);
    EXPECT_EQ(*crash_fix_op_from_name("set_active_game_instance"), 20U);
    const auto unknown = crash_fix_op_from_name("SET_RAM_GB");
    ASSERT_FALSE(unknown);
    // Position in the error text stands for order: the first op has to be named ahead of the last.
    EXPECT_LT(unknown.error().find("`set_ram_gb`"), unknown.error().find("`set_active_game_instance`"));
}

// The bad op sits between two good commands, so neither a list cut short before it nor one that
// skips it would pass.
TEST(CrashFixCommandReading, AListWithOneBadElementFailsWhole) {
    const std::string text =
        R"([{"op":"set_ram_gb","value":8},{"op":"no_such_op"},{"op":"disable_mod","slug":"a"}])";
    json::TextReader reader(text);
    EXPECT_FALSE(deserialize_crash_fix_command_list(reader));
    EXPECT_FALSE(deserialize_crash_fix_command_list(Json::parse(text)));
    const std::string good = R"([{"op":"set_ram_gb","value":8},["disable_mod","a"]])";
    json::TextReader good_reader(good);
    auto list = deserialize_crash_fix_command_list(good_reader);
    ASSERT_TRUE(list) << list.error();
    EXPECT_EQ(*list, (std::vector<CrashFixCommand>{fix::SetRamGb{8}, fix::DisableMod{"a"}}));
}

// An absent optional is written as null, not dropped, and reads back as absent. A command without
// fields is an object with op alone.
TEST(CrashFixCommandWriting, WritesOpFirstAndAbsentAsNull) {
    EXPECT_EQ(written(fix::AddMod{"sodium", std::nullopt, true, std::nullopt}),
              R"({"op":"add_mod","slug":"sodium","title":null,"enabled":true,"version_id":null})");
    EXPECT_EQ(written(fix::ClearModpackCache{}), R"({"op":"clear_modpack_cache"})");
    EXPECT_EQ(written(fix::SetJavaMajor{}), R"({"op":"set_java_major","version":null})");
}

TEST(CrashFixCommandWriting, EveryKindReadsBackThroughBothReaders) {
    const std::vector<CrashFixCommand> all = {
        fix::SetRamGb{6}, fix::IncreaseRamGb{2}, fix::SetJavaMajor{21}, fix::SetJavaExecutable{"/usr/bin/java"},
        fix::SetJvmArgs{"1.21", "-Xss2M"}, fix::ClearJvmArgs{"1.21"}, fix::SetSelectedVersion{"1.20.1"}, fix::DisableMod{"a"},
        fix::EnableMod{"b"}, fix::AddMod{"c", "C \"quoted\"", false, "v1"}, fix::RemoveMod{"d"}, fix::SetModVersion{"e", std::nullopt},
        fix::SetModpackPerformance{true}, fix::SetActiveModpack{"pack"}, fix::ClearDependencyOverride{"k"},
        fix::SetDependencyOverride{"k", "v"}, fix::ClearNativesCache{"1.21"}, fix::ClearModpackCache{}, fix::ClearJavaRuntimeCache{},
        fix::ClearLaunchCaches{std::nullopt}, fix::SetActiveGameInstance{"inst-1"}};
    // Ties the samples to the variant: a kind added to CrashFixCommand fails here until a sample
    // for it joins the list.
    ASSERT_EQ(all.size(), std::variant_size_v<CrashFixCommand>);
    for (const auto& command : all) {
        const std::string text = written(command);
        // A failed read is replaced by a default command, so no error is dereferenced and the loop
        // goes on to the remaining kinds.
        EXPECT_EQ(from_text(text).value_or(CrashFixCommand{}), command) << text;
        EXPECT_EQ(deserialize_crash_fix_command_value(Json::parse(text)).value_or(CrashFixCommand{}), command) << text;
    }
}

}  // namespace
}  // namespace ruvo::crash
