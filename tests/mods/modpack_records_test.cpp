/*
 * Pins down the JSON form of modpack records: which texts are readable, what an absent key turns
 * into, and the exact text that is written back. Text is read as a single modpack, and again
 * inside a store, so that both entry points stay equally strict. The written form is compared
 * character for character, so a change in key order or in how null is shown fails here. The
 * payload for shared modpacks has a stricter reader of its own, tested last.
 */
#include "mods/modpack_records.hpp"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "mods/default_modpacks.hpp"
#include "mods/shared_modpack_import.hpp"

namespace ruvo::mods {
namespace {

// Reads in two steps, text to JSON value and then value to store. The ordered JSON type keeps the
// keys as they stand in the text. An error from either step comes back as the error of the result.
Result<ModsStore> read_store(std::string_view text) {
    auto value = json::read_text<nlohmann::ordered_json>(text);
    if (!value) return fail(value.error());
    return read_mods_store_value(*value);
}

// Splices the modpack text in unescaped, so it must itself be JSON. The active id "x" names no
// modpack in the list, which the reader accepts.
std::string store_with_modpack(std::string_view modpack) {
    return std::string(R"({"modpacks":[)") + std::string(modpack) + R"(],"active_modpack_id":"x"})";
}

TEST(ModpackRecords, AMinimalModpackTakesEveryDefault) {
    auto modpack = read_modpack_text(R"({"id":"mine","name":"Mine","base":"custom"})");
    ASSERT_TRUE(modpack) << modpack.error();
    Modpack expected;
    expected.id = "mine";
    expected.name = "Mine";
    EXPECT_EQ(*modpack, expected);
    // The array form by position, short arrays taking the same defaults.
    EXPECT_EQ(read_modpack_text(R"(["mine","Mine","custom"])").value_or(Modpack{}), expected);
    // An entry that leaves out "enabled" is switched on, unlike the store's selection flag below,
    // which defaults to false.
    auto entry = json::read_text<ModEntry>(R"({"slug":"s","title":"S"})");
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->enabled);
    // The fallback store carries the flag as true, so a failed read fails this check instead of
    // passing as the default.
    EXPECT_FALSE(read_store(R"({"modpacks":[],"active_modpack_id":"a"})").value_or(ModsStore{{}, "", true})
                     .modpack_explicitly_selected);
}

// Pairs near misses with their readable neighbours. A null is fine for the optional icon_url and
// auto_default but not for mods, names of bases and loaders are case-sensitive, and unknown keys
// are skipped. In array form two elements are too few because base is required, and the tenth
// element of the long row is one more than the nine fields.
TEST(ModpackRecords, ReadingIsStrictAboutKindsAndRequiredKeys) {
    struct Case {
        std::string_view modpack;
        bool readable;
    } cases[] = {
        {R"({"id":"m","name":"M","base":"Sodium"})", false},
        {R"({"id":"m","name":"M","base":{"vulcan":null}})", true},
        {R"({"id":"m","name":"M","base":{"vulcan":0}})", false},
        {R"({"id":"m","name":"M","base":"custom","performance_enabled":"true"})", false},
        {R"({"id":"m","name":"M","base":"custom","mods":null})", false},
        {R"({"id":"m","name":"M","base":"custom","icon_url":null})", true},
        {R"({"id":"m","name":"M","base":"custom","auto_default":{"min":"1","max":"2"}})", false},
        {R"({"id":"m","name":"M","base":"custom","auto_default":null})", true},
        {R"({"id":"m","name":"M","base":"custom","dependency_overrides":{"a":1}})", false},
        {R"({"id":"m","name":"M","base":"custom","loader":"NeoForge"})", false},
        {R"({"id":"m","name":"M","base":"custom","loader":{"vanilla":null}})", true},
        {R"({"id":"m","name":"M","base":"custom","mods":[{"slug":"a","title":"A","enabled":1}]})", false},
        {R"({"id":"m","name":"M","base":"custom","unknown":[1,2]})", true},
        {R"(["m","M"])", false},
        {R"(["m","M","custom",false,[],{},null,"fabric",null,"extra"])", false},
        {R"("m")", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_modpack_text(c.modpack).has_value(), c.readable) << c.modpack;
        // One bad modpack makes the whole store unreadable.
        EXPECT_EQ(read_store(store_with_modpack(c.modpack)).has_value(), c.readable) << c.modpack;
    }
    // A value of the wrong kind has to name the record that was expected, so the two readers can
    // be told apart by their errors.
    EXPECT_NE(read_modpack_text("7").error().find("struct Modpack"), std::string::npos);
    EXPECT_NE(read_store("7").error().find("struct ModsStore"), std::string::npos) << read_store("7").error();
}

// Holds for a plain string and for an enum alike. The shared payload reader refuses such input
// instead.
TEST(ModpackRecords, ARepeatedKeyKeepsItsLastValue) {
    auto modpack = read_modpack_text(R"({"id":"a","id":"b","name":"N","base":"sodium","base":"vulcan"})");
    ASSERT_TRUE(modpack) << modpack.error();
    EXPECT_EQ(modpack->id, "b");
    EXPECT_EQ(modpack->base, ModpackBase::vulcan);
}

TEST(ModpackRecords, WritesEveryKeyInTheFixedOrder) {
    // Optional fields without a value are written as null, not left out.
    EXPECT_EQ(json::write_record_compact(default_modpack_entry("sodium", "Sodium")),
              R"({"slug":"sodium","title":"Sodium","icon_url":null,"enabled":true,"local_file":null,"version_id":null})");
    // The input keys stand in another order, with an unknown "x" and without mods and
    // auto_default. The output must sort them, drop "x" and fill in the two absent ones.
    auto modpack = read_modpack_text(
        R"({"icon_url":null,"loader":"forge","dependency_overrides":{"b":"2"},"performance_enabled":true,"base":"vulcan","name":"N","id":"i","x":1})");
    ASSERT_TRUE(modpack);
    EXPECT_EQ(modpack_compact_text(*modpack),
              R"({"id":"i","name":"N","base":"vulcan","performance_enabled":true,"mods":[],"dependency_overrides":{"b":"2"},"auto_default":null,"loader":"forge","icon_url":null})");
    const ModsStore empty{{}, "a", false};
    EXPECT_EQ(mods_store_compact_text(empty), R"({"modpacks":[],"active_modpack_id":"a","modpack_explicitly_selected":false})");
    // The file form indents by two spaces and ends at the brace, without a final newline.
    EXPECT_EQ(mods_store_file_text(empty),
              "{\n  \"modpacks\": [],\n  \"active_modpack_id\": \"a\",\n  \"modpack_explicitly_selected\": false\n}");
}

TEST(ModpackRecords, TheJsonValueCarriesAllNineKeys) {
    // Position 1 is the vulcan default, which has a version range and at least one mod, so the
    // nested values below exist.
    Modpack modpack = build_default_modpacks().modpacks[1];
    const auto value = modpack_to_json_value(modpack);
    EXPECT_EQ(value.size(), 9u);
    EXPECT_EQ(value["base"], "vulcan");
    EXPECT_EQ(value["loader"], "fabric");
    EXPECT_EQ(value["auto_default"]["min"], "1.21");
    EXPECT_TRUE(value["icon_url"].is_null());
    EXPECT_EQ(value["mods"][0], mod_entry_to_json_value(modpack.mods[0]));
    // Reading the value back must give an equal modpack. The empty fallback differs from it, so a
    // failed read cannot pass.
    EXPECT_EQ(json::read_value<Modpack>(value).value_or(Modpack{}), modpack);
}

// Here base, performance_enabled and mods are required, while the overrides and the loader may be
// left off the end of the array. A second "base" key makes the text unreadable, and so does a
// sixth array element.
TEST(SharedModpackPayloadReader, RefusesRepeatsAndWrongShapes) {
    struct Case {
        std::string_view text;
        bool readable;
    } cases[] = {
        {R"({"base":"sodium","performance_enabled":true,"mods":[]})", true},
        {R"({"base":"sodium","performance_enabled":true,"mods":[],"base":"vulcan"})", false},
        {R"({"base":"sodium","performance_enabled":true})", false},
        {R"(["sodium",true,[]])", true},
        {R"(["sodium",true,[],{"a":"1"},"neoforge"])", true},
        {R"(["sodium",true])", false},
        {R"(["sodium",true,[],{},"fabric",1])", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(json::read_text<SharedModpackPayload>(c.text).has_value(), c.readable) << c.text;
    }
    // The shortest readable array shows what the two omitted fields become: no overrides and the
    // fabric loader.
    auto payload = json::read_text<SharedModpackPayload>(R"(["sodium",true,[]])");
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->loader, ModLoader::fabric);
    EXPECT_TRUE(payload->dependency_overrides.empty());
    EXPECT_NE(json::read_text<SharedModpackPayload>("3").error().find("struct SharedModpackPayload"),
              std::string::npos);
}

}  // namespace
}  // namespace ruvo::mods
