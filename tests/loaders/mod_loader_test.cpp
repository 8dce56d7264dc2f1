/*
 * Tests the loader kind in its two text forms. Names from the front end are read leniently:
 * trimmed, lowered, and taken as fabric when unknown or absent. The stored form is read strictly
 * and reports an error for anything but an exact id. The id written for a kind must be readable by
 * both.
 */
#include "loaders/basics/mod_loader.hpp"

#include <gtest/gtest.h>

namespace ruvo::loaders {
namespace {

TEST(ModLoader, ParsesFrontEndNamesLeniently) {
    // Trimming covers Unicode spaces such as U+00A0 and U+3000, but only at the ends: a space
    // inside a name makes it unknown, and so fabric.
    const std::pair<std::optional<std::string_view>, ModLoader> cases[] = {
        {std::nullopt, ModLoader::fabric},
        {"", ModLoader::fabric},
        {"   ", ModLoader::fabric},
        {"quilt", ModLoader::fabric},
        {"fabric-loader", ModLoader::fabric},
        {" Forge\n", ModLoader::forge},
        {"NEOFORGE", ModLoader::neoforge},
        {"Vanilla", ModLoader::vanilla},
        {"neo forge", ModLoader::fabric},
        {"\u00a0neoforge\u3000", ModLoader::neoforge},
        {"\u2003\u0085vanilla\u2028", ModLoader::vanilla},
        {"\uff46\uff4f\uff52\uff47\uff45", ModLoader::fabric},  // full-width letters are not lowered
        {"FORGE\u00a0x", ModLoader::fabric},
    };
    for (const auto& [name, loader] : cases) {
        EXPECT_EQ(parse_mod_loader(name), loader) << name.value_or("<none>");
    }
}

TEST(ModLoader, EachKindHasItsIdAndDisplayName) {
    const std::tuple<ModLoader, std::string_view, std::string_view> cases[] = {
        {ModLoader::fabric, "fabric", "Fabric"},
        {ModLoader::forge, "forge", "Forge"},
        {ModLoader::neoforge, "neoforge", "NeoForge"},
        {ModLoader::vanilla, "vanilla", "Vanilla"},
    };
    for (const auto& [loader, id, display] : cases) {
        EXPECT_EQ(mod_loader_id(loader), id);
        EXPECT_EQ(mod_loader_display_name(loader), display);
        // The id is what is stored, so it must read back as the same kind.
        EXPECT_EQ(json::write_record_compact(loader), fmt::format("\"{}\"", id));
        EXPECT_EQ(json::read_text<ModLoader>(json::write_record_compact(loader)), loader);
        EXPECT_EQ(json::read_value<ModLoader>(json::to_json_value(loader)), loader);
        EXPECT_EQ(parse_mod_loader(id), loader);
    }
}

// A kind may also be stored as an object with the id as its one key and null as the value. Text
// and already parsed JSON go through separate readers, which must agree on what they refuse.
TEST(ModLoader, StoredFormIsReadStrictly) {
    EXPECT_EQ(json::read_text<ModLoader>(R"("neoforge")"), ModLoader::neoforge);
    EXPECT_EQ(json::read_text<ModLoader>(R"({"vanilla": null})"), ModLoader::vanilla);
    EXPECT_EQ(json::read_value<ModLoader>(nlohmann::ordered_json::parse(R"({"forge": null})")), ModLoader::forge);
    // Case and surrounding space, forgiven in front-end names, are errors here. An object with two
    // keys or none names no single kind.
    for (const char* text : {R"("NeoForge")", R"(" forge")", R"({"vanilla": 0})", "3", "true", "null",
                             R"({"vanilla": null, "forge": null})", "{}"}) {
        EXPECT_FALSE(json::read_text<ModLoader>(text).has_value()) << text;
        EXPECT_FALSE(json::read_value<ModLoader>(nlohmann::ordered_json::parse(text)).has_value()) << text;
    }
    // Column 10 is the closing quote of the ten characters read. The error from a parsed value,
    // below, has no position, as the text is gone by then.
    EXPECT_EQ(json::read_text<ModLoader>(R"("NeoForge")").error(),
              "unknown variant `NeoForge`, expected one of `fabric`, `forge`, `neoforge`, `vanilla` at line 1 column 10");
    EXPECT_EQ(json::read_value<ModLoader>(nlohmann::ordered_json(3)).error(),
              "invalid type: integer `3`, expected a string or map");
}

}  // namespace
}  // namespace ruvo::loaders
