// The comparison rules the fix journal relies on: strict JSON equality, the per-key diff, the
// restore of recorded changes, and the option screen of set_jvm_args.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "crash/fixes/fix_state.hpp"
#include "crash/fixes/fix_summary.hpp"
#include "crash/fixes/fix_undo.hpp"
#include "crash/fixes/json_equal.hpp"
#include "crash/fixes/jvm_args_check.hpp"

namespace ruvo::crash {
namespace {

using Json = nlohmann::ordered_json;

// The library's own == would not do here: it takes 1 and 1.0 as equal, and it compares
// ordered_json objects in member order. These rules are the reverse on both points, while the
// order inside an array still counts and a null member differs from a missing one.
TEST(FixJsonEquality, KindsAndOrder) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    const std::vector<Case> cases = {
        {"1", "1", true},
        {"1", "1.0", false},
        {"1", "1e0", false},
        {"-3", "-3", true},
        {"2.5", "2.5", true},
        {R"({"a":1,"b":[1,2]})", R"({"b":[1,2],"a":1})", true},
        {"[1,2]", "[2,1]", false},
        {R"({"a":1})", R"({"a":1,"b":null})", false},
        {"null", "false", false},
        {R"("1")", "1", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(json_values_equal(Json::parse(c.a), Json::parse(c.b)), c.equal) << c.a << " vs " << c.b;
    }
}

// Of the five keys two remain. b goes from null to absent, which is no change, z stays 1, and mods
// is excluded. a goes from absent to 2, recorded as null to 2, and ram from 4 to 4.0 counts
// because the number kind changed. a comes first although after lists ram first.
TEST(FixDiff, KeysInByteOrderAbsentEqualsNullAndExclusionsSkipped) {
    const Json before = Json::parse(R"({"z":1,"b":null,"ram":4,"mods":[1]})");
    const Json after = Json::parse(R"({"ram":4.0,"a":2,"z":1,"mods":[2]})");
    const auto changes = diff_json_objects(before, after, {"mods"});
    ASSERT_EQ(changes.size(), 2U);
    EXPECT_EQ(changes[0], (FieldChange{"a", nullptr, 2}));
    EXPECT_EQ(changes[1].key, "ram");
    // Checked by kind, since comparing with 4.0 through == would also pass for the integer 4.
    EXPECT_TRUE(changes[1].after.is_number_float());
    EXPECT_TRUE(diff_json_objects(Json("not an object"), Json::object(), {}).empty());
}

// Entries without a string slug, here the 3 and the bare "x", are left out. A mods value that is
// not an array gives an empty object.
TEST(FixDiff, ModsBySlugKeepsTheLastOfARepeatedSlug) {
    const Json modpack = Json::parse(R"({"mods":[{"slug":"a","n":1},{"slug":3},"x",{"slug":"a","n":2}]})");
    EXPECT_EQ(mods_by_slug(modpack), Json::parse(R"({"a":{"slug":"a","n":2}})"));
    EXPECT_EQ(mods_by_slug(Json::parse(R"({"mods":{}})")), Json::object());
}

TEST(FixRestore, OnlyValuesStillAtTheirAfterValueGoBack) {
    Json object = Json::parse(R"({"ram_gb":8,"kept":"changed since","gone":1,"float":2.0})");
    const std::vector<FieldChange> changes = {
        {"ram_gb", 4, 8},                 // put back
        {"kept", "old", "new"},           // changed meanwhile: left
        {"gone", nullptr, 1},             // was absent: removed
        {"absent_now", "back", nullptr},  // absence counts as null: put back
        {"float", 1, 2},                  // 2.0 is not 2: left
    };
    // Counts the changes that were not put back, here kept and float.
    std::uint32_t left = 0;
    restore_field_changes(object, changes, left);
    EXPECT_EQ(left, 2U);
    // This == sees member order: ram_gb keeps its place, and the restored absent_now is added at
    // the end.
    EXPECT_EQ(object, Json::parse(R"({"ram_gb":4,"kept":"changed since","float":2.0,"absent_now":"back"})"));
}

// Arguments are split at spaces and tabs, and an option counts only at the start of an argument,
// so the one inside the -Dnote value is ignored. A leading quote does not hide an option, and the
// result is the whole argument as typed, quotes included.
TEST(FixJvmOptions, ProgramRunningOptionsAreFound) {
    struct Case {
        const char* args;
        std::optional<std::string> found;
    };
    const std::vector<Case> cases = {
        {"-Xss2M -XX:+UseG1GC", std::nullopt},
        {"-Xmx2G\t-XX:OnOutOfMemoryError=calc.exe", "-XX:OnOutOfMemoryError=calc.exe"},
        {"-XX:OnError=sh", "-XX:OnError=sh"},
        {"  -javaagent:/tmp/a.jar", "-javaagent:/tmp/a.jar"},
        {"\"-agentpath:/x.so\"", "\"-agentpath:/x.so\""},
        {"-agentlib:jdwp=transport=dt_socket", "-agentlib:jdwp=transport=dt_socket"},
        {"-Dnote=-javaagent:", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(program_running_jvm_option(c.args), c.found) << c.args;
}

// A missing title falls back to the slug, hence "sodium (sodium)". A missing version turns a set
// command into its reset or unpin line.
TEST(FixSummary, LinesOfTheOptionalForms) {
    EXPECT_EQ(crash_fix_summary(fix::AddMod{"sodium", std::nullopt, true, "0.5"}), "Add mod: sodium (sodium) @ 0.5");
    EXPECT_EQ(crash_fix_summary(fix::SetJavaMajor{}), "Reset Java version to Auto");
    EXPECT_EQ(crash_fix_summary(fix::SetModVersion{"iris", std::nullopt}), "Unpin iris (auto latest)");
    EXPECT_EQ(crash_fix_summary(fix::SetDependencyOverride{"k", "v"}), "Set dependency k \u2192 v");
    EXPECT_EQ(crash_fix_summary(fix::ClearNativesCache{}), "Clear launch caches");
    EXPECT_TRUE(is_destructive_command(fix::RemoveMod{"a"}));
    EXPECT_FALSE(is_cache_command(fix::RemoveMod{"a"}));
}

}  // namespace
}  // namespace ruvo::crash
