/*
 * Checks how a crash report becomes JSON in two shapes: the event text, whose keys keep their
 * declared order, and the launch failure tree, whose keys are in byte order. The same message,
 * logs, analysis and version go through both writers, with analysis_with supplying a fixed
 * analysis around the action under test. Results are compared as text where order matters and as
 * parsed values where only the content does.
 */
#include "crash/crash_analysis.hpp"

#include <gtest/gtest.h>

namespace ruvo::crash {
namespace {

// Only the action varies between callers; title, detail and the two suggestions stay fixed because
// the tree test spells them out in its expected text.
CrashAnalysis analysis_with(std::optional<CrashAction> action) {
    return CrashAnalysis{"Out of memory", "Java ran out.", {"More RAM.", "Fewer mods."}, std::move(action)};
}

// One action with its two expected spellings. For sodium the event puts "type" first, while byte
// order puts "slug_guess" before it.
struct ActionCase {
    CrashAction action;
    std::string event_json;   // declared order
    std::string sorted_json;  // byte order
};

class ActionForms : public ::testing::TestWithParam<ActionCase> {};

TEST_P(ActionForms, TypeLeadsInTheEventAndKeysSortInTheRejection) {
    const auto& c = GetParam();
    const CrashEventPayload event{"m", {}, analysis_with(c.action), std::nullopt};
    // ordered_json keeps the key order of the text; plain nlohmann::json would sort the keys while
    // parsing and hide a wrong order.
    const auto event_json = nlohmann::ordered_json::parse(write_crash_event_payload(event));
    EXPECT_EQ(event_json["analysis"]["action"].dump(), c.event_json);
    const auto tree = launch_failure_payload_tree(LaunchFailurePayload{"m", {}, analysis_with(c.action), "1.21"});
    EXPECT_EQ(tree["analysis"]["action"].dump(), c.sorted_json);
}

// DisableMod appears with and without a slug, because a missing guess drops the key instead of
// writing null.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ActionForms,
    ::testing::Values(ActionCase{IncreaseRam{}, R"({"type":"IncreaseRam"})", R"({"type":"IncreaseRam"})"},
                      ActionCase{ClearNativesCache{}, R"({"type":"ClearNativesCache"})", R"({"type":"ClearNativesCache"})"},
                      ActionCase{ClearLaunchCaches{}, R"({"type":"ClearLaunchCaches"})", R"({"type":"ClearLaunchCaches"})"},
                      ActionCase{DisableMod{}, R"({"type":"DisableMod"})", R"({"type":"DisableMod"})"},
                      ActionCase{DisableMod{"sodium"}, R"({"type":"DisableMod","slug_guess":"sodium"})",
                                 R"({"slug_guess":"sodium","type":"DisableMod"})"},
                      ActionCase{AddMissingDependency{"", ""}, R"({"type":"AddMissingDependency","mod_id":"","dependency_id":""})",
                                 R"({"dependency_id":"","mod_id":"","type":"AddMissingDependency"})"}));

// Two absent values are written differently: no action means no "action" key, while an unknown
// version stays as "version_id":null.
TEST(CrashEventPayloadJson, KeysInDeclaredOrderWithNullVersionAndNoAction) {
    const CrashEventPayload payload{"Minecraft exited unexpectedly with exit code 1. This indicates a crash.",
                                    {"line one", ""},
                                    CrashAnalysis{"Unknown cause", "Nothing known.", {}, std::nullopt},
                                    std::nullopt};
    EXPECT_EQ(write_crash_event_payload(payload),
              R"({"message":"Minecraft exited unexpectedly with exit code 1. This indicates a crash.",)"
              R"("logs":["line one",""],"analysis":{"title":"Unknown cause","detail":"Nothing known.","suggestions":[]},)"
              R"("version_id":null})");
}

TEST(CrashEventPayloadJson, AKnownVersionIsAText) {
    const CrashEventPayload payload{"m", {}, analysis_with(IncreaseRam{}), "1.21.1"};
    EXPECT_EQ(nlohmann::json::parse(write_crash_event_payload(payload))["version_id"], "1.21.1");
}

// Sorting applies to keys alone. The suggestions keep the order they were given, "More RAM."
// before "Fewer mods.", although byte order would swap them.
TEST(LaunchFailurePayloadTree, EveryLevelIsInByteOrderAndOnlyTheOrderDiffers) {
    const LaunchFailurePayload payload{"Boom", {"[ERROR] Boom"}, analysis_with(AddMissingDependency{"modmenu", "fabric-api"}),
                                       "1.21.1"};
    const auto tree = launch_failure_payload_tree(payload);
    EXPECT_EQ(tree.dump(),
              R"({"analysis":{"action":{"dependency_id":"fabric-api","mod_id":"modmenu","type":"AddMissingDependency"},)"
              R"("detail":"Java ran out.","suggestions":["More RAM.","Fewer mods."],"title":"Out of memory"},)"
              R"("logs":["[ERROR] Boom"],"message":"Boom","version_id":"1.21.1"})");

    // nlohmann::json compares objects by key and value, so equality here shows that the two
    // outputs carry the same content.
    const CrashEventPayload same{payload.message, payload.logs, payload.analysis, payload.version_id};
    EXPECT_EQ(nlohmann::json::parse(write_crash_event_payload(same)), tree);
}

}  // namespace
}  // namespace ruvo::crash
