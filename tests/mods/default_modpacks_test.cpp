/*
 * Pins down the default modpacks and the rules around them: which pack a game version gets, which
 * performance mods a loader brings, and how a pack's name becomes a folder name. Tests that need a
 * store take a fresh one from build_default_modpacks and alter it, while single packs mostly come
 * from modpack_of, so no state passes between tests. Ids, slugs and their order are compared
 * literally, so a changed default has to be changed here too.
 */
#include "mods/default_modpacks.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "mods/modpack_folders.hpp"

namespace ruvo::mods {
namespace {

// Keeps order and repeats, so comparing the result also checks the sequence. Titles and enabled
// flags are dropped and need checks of their own.
std::vector<std::string> slugs_of(const std::vector<ModEntry>& mods) {
    std::vector<std::string> slugs;
    for (const ModEntry& entry : mods) slugs.push_back(entry.slug);
    return slugs;
}

// Fields not passed in, such as id and auto_default, keep their defaults, and a test that needs
// them sets them afterwards.
Modpack modpack_of(std::string name, ModLoader loader, bool performance, std::vector<ModEntry> mods = {}) {
    Modpack modpack;
    modpack.name = std::move(name);
    modpack.loader = loader;
    modpack.performance_enabled = performance;
    modpack.mods = std::move(mods);
    return modpack;
}

TEST(DefaultModpacks, TheDefaultStore) {
    const ModsStore store = build_default_modpacks();
    const std::vector<std::string> ids{"default-sodium", "default-vulcan", "default-neoforge", "default-vanilla",
                                       "default-custom"};
    std::vector<std::string> found;
    for (const Modpack& m : store.modpacks) found.push_back(m.id);
    // The order counts as well, since the checks below pick packs by position.
    EXPECT_EQ(found, ids);
    EXPECT_EQ(store.active_modpack_id, "default-vulcan");
    EXPECT_FALSE(store.modpack_explicitly_selected);
    // Counts bytes, so an edit that changes the note's length is noticed here.
    EXPECT_EQ(vulcan_auto_default().note.size(), 227u);
    EXPECT_EQ(store.modpacks[1].auto_default, vulcan_auto_default());
    EXPECT_EQ(store.modpacks[2].loader, ModLoader::neoforge);
    EXPECT_EQ(store.modpacks[3].loader, ModLoader::vanilla);
    ModsStore copy = store;
    // The result tells whether anything was changed, and a freshly built store needs no repair.
    EXPECT_FALSE(repair_default_modpack_loaders(copy.modpacks));
    // The loader is spoiled before the pack is copied, so both carriers of the id are wrong. The
    // store has five packs, which puts the copy at index 5.
    copy.modpacks[3].loader = ModLoader::fabric;
    copy.modpacks.push_back(copy.modpacks[3]);
    EXPECT_TRUE(repair_default_modpack_loaders(copy.modpacks));
    EXPECT_EQ(copy.modpacks[3].loader, ModLoader::vanilla);
    EXPECT_EQ(copy.modpacks[5].loader, ModLoader::vanilla);  // every carrier of a default id
}

TEST(GameVersionParts, ParsesOnlyDottedUnsignedNumbers) {
    using Parts = std::optional<std::vector<std::uint32_t>>;
    // Outer blanks and leading zeros are accepted, while a sign, a suffix or an empty part rejects
    // the whole text. Each part must fit 32 bits: 4294967295 is the largest, and one more gives
    // nothing instead of wrapping to 0.
    const std::pair<std::string_view, Parts> cases[] = {
        {"1.21", std::vector<std::uint32_t>{1, 21}},
        {" 26.1.2 ", std::vector<std::uint32_t>{26, 1, 2}},
        {"01.021", std::vector<std::uint32_t>{1, 21}},
        {"4294967295", std::vector<std::uint32_t>{4294967295u}},
        {"4294967296", std::nullopt},
        {"1.21.4-rc1", std::nullopt},
        {"24w14a", std::nullopt},
        {"1..2", std::nullopt},
        {"1.2.", std::nullopt},
        {".1", std::nullopt},
        {"", std::nullopt},
        {"+1", std::nullopt},
    };
    for (const auto& [text, parts] : cases) EXPECT_EQ(parse_game_version_parts(text), parts) << text;
}

TEST(AutoDefaultRange, HoldsBothEndsAndPadsWithZeros) {
    for (std::string_view inside : {"1.21", "1.21.0", "1.21.11", "26.1.2", "26.1.2.0"}) {
        EXPECT_TRUE(version_in_auto_default_range(inside, "1.21", "26.1.2")) << inside;
    }
    // Parts compare as numbers: 100 is above 26, though as text it would sort between the two
    // ends. 1.21.4-pre1 does not parse, so it is outside even though 1.21.4 would be inside.
    for (std::string_view outside : {"1.20.6", "26.1.3", "26.2", "100", "1.21.4-pre1", ""}) {
        EXPECT_FALSE(version_in_auto_default_range(outside, "1.21", "26.1.2")) << outside;
    }
    // A bound that cannot be parsed leaves a range that holds nothing, not one that is open on
    // that side.
    EXPECT_FALSE(version_in_auto_default_range("1.21", "x", "26.1.2"));
}

TEST(AutoDefaultModpack, PicksByRangeThenSodiumThenKeepsTheActiveOne) {
    ModsStore store = build_default_modpacks();
    // Only the first version lies in a pack's own range. Versions below it, above it or unreadable
    // all fall back to default-sodium.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"1.21.1", "default-vulcan"}, {"1.20.1", "default-sodium"}, {"26.2", "default-sodium"},
        {"24w14a", "default-sodium"}, {"", "default-sodium"}};
    for (const auto& [version, id] : cases) EXPECT_EQ(find_auto_default_modpack(store, version), id) << version;

    Modpack own = modpack_of("Mine", ModLoader::fabric, false);
    own.id = "mine";
    own.auto_default = ModpackAutoDefault{"1.21", "1.21.1", "mine"};
    // Placed in front, so it comes before default-vulcan for 1.21.1, which both ranges hold. At
    // 1.21.2 its own range has ended and default-vulcan is picked again.
    store.modpacks.insert(store.modpacks.begin(), own);
    EXPECT_EQ(find_auto_default_modpack(store, "1.21.1"), "mine");
    EXPECT_EQ(find_auto_default_modpack(store, "1.21.2"), "default-vulcan");

    // With no range matching and the fallback gone, the active id is returned as it stands, even
    // though no pack in the store carries it.
    std::erase_if(store.modpacks, [](const Modpack& m) { return m.id == "default-sodium"; });
    store.active_modpack_id = "somewhere";
    EXPECT_EQ(find_auto_default_modpack(store, "1.20.1"), "somewhere");
}

TEST(PerformanceBundle, AddsTheLoadersModsThatAreMissingAndDoNotClash) {
    const std::vector<std::string> fabric{"sodium",          "lithium",     "ferrite-core",     "modernfix",
                                          "entityculling",   "krypton",     "immediatelyfast",  "c2me-fabric",
                                          "scalablelux",     "badoptimizations", "dynamic-fps"};
    // The Forge list has six mods, all of them also in the Fabric list of eleven. NeoForge's nine
    // are these six plus sodium, lithium and scalablelux.
    const std::vector<std::string> forge{"ferrite-core",    "modernfix",        "entityculling",
                                         "immediatelyfast", "badoptimizations", "dynamic-fps"};
    const std::vector<std::string> neoforge{"sodium",          "lithium",     "ferrite-core",     "modernfix",
                                            "entityculling",   "immediatelyfast", "scalablelux", "badoptimizations",
                                            "dynamic-fps"};
    EXPECT_EQ(slugs_of(performance_bundle_slugs(modpack_of("a", ModLoader::fabric, true))), fabric);
    EXPECT_EQ(slugs_of(performance_bundle_slugs(modpack_of("a", ModLoader::forge, true))), forge);
    EXPECT_EQ(slugs_of(performance_bundle_slugs(modpack_of("a", ModLoader::neoforge, true))), neoforge);
    // A vanilla pack gets no bundle even with the flag set, and a Fabric pack gets none without
    // it.
    EXPECT_TRUE(performance_bundle_slugs(modpack_of("a", ModLoader::vanilla, true)).empty());
    EXPECT_TRUE(performance_bundle_slugs(modpack_of("a", ModLoader::fabric, false)).empty());

    // Index 1 is default-vulcan. Its bundle has vulkanmod where sodium would be and leaves out
    // dynamic-fps.
    const Modpack vulcan = build_default_modpacks().modpacks[1];
    const std::vector<std::string> vulcan_bundle{"vulkanmod",       "lithium",     "ferrite-core",
                                                 "modernfix",       "entityculling", "krypton",
                                                 "immediatelyfast", "c2me-fabric", "scalablelux",
                                                 "badoptimizations"};
    EXPECT_EQ(slugs_of(performance_bundle_slugs(vulcan)), vulcan_bundle);

    // The pack's own entry wins over the bundled one: it comes first with its title and disabled
    // state intact, and lithium is not added again, so the count stays at eleven.
    ModEntry own_lithium = default_modpack_entry("lithium", "My Lithium");
    own_lithium.enabled = false;
    const auto with_lithium = performance_bundle_slugs(modpack_of("a", ModLoader::fabric, true, {own_lithium}));
    EXPECT_EQ(with_lithium.size(), fabric.size());
    EXPECT_EQ(with_lithium[0], own_lithium);

    const auto embeddium =
        performance_bundle_slugs(modpack_of("a", ModLoader::neoforge, true, {default_modpack_entry("embeddium", "E")}));
    // The pack's own embeddium takes index 0, so lithium right after it shows that sodium was
    // skipped.
    EXPECT_EQ(slugs_of(embeddium)[1], "lithium");
    EXPECT_EQ(embeddium.size(), neoforge.size());  // embeddium in, sodium out
}

TEST(ModpackSlugs, KeepAsciiLettersAndDigits) {
    // Text is lowered first, then each run of other characters becomes one hyphen, and hyphens at
    // the ends are dropped. So "1.20 Fabric" gives 1-20-fabric, and a name with no ASCII letters
    // or digits gives an empty slug.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"My Pack", "my-pack"},
        {"  \xC3\x9C" "ber  Pack!! ", "ber-pack"},
        {"Pack 2", "pack-2"},
        {"a--b", "a-b"},
        {"1.20 Fabric", "1-20-fabric"},
        {"!!!", ""},
        {"\xC3\x84\xC3\x96\xC3\x9C", ""},
        {"\xE2\x84\xAA" "elvin", "kelvin"},    // the Kelvin sign lowers to k
        {"\xC4\xB0stanbul", "i-stanbul"},      // capital I with dot: i and a combining dot
    };
    for (const auto& [name, slug] : cases) EXPECT_EQ(slugify_modpack_name(name), slug) << name;
}

TEST(ModpackFolders, KeyAndInstallFolderName) {
    // The folder name is the slug, the loader unless it is Fabric, "performance" if enabled, and
    // the version in slug form. The hyphen before the version stays even when one side is empty,
    // hence "-1-21" and "a-".
    struct Case {
        Modpack modpack;
        std::string_view version;
        std::string_view folder;
    } cases[] = {
        {modpack_of("My Pack", ModLoader::fabric, false), "1.20.1", "my-pack-1-20-1"},
        {modpack_of("My Pack", ModLoader::neoforge, true), "1.20.1", "my-pack-neoforge-performance-1-20-1"},
        {modpack_of("Vulcan", ModLoader::fabric, true), "1.20.1", "vulcan-performance-1-20-1"},
        {modpack_of("Vanilla", ModLoader::vanilla, false), "1.20.1", "vanilla-vanilla-1-20-1"},
        {modpack_of("Forged", ModLoader::forge, false), "1.21.4-pre1", "forged-forge-1-21-4-pre1"},
        {modpack_of("???", ModLoader::fabric, false), "1.21", "-1-21"},
        {modpack_of("my pack!", ModLoader::fabric, false), "24w14a", "my-pack-24w14a"},
        {modpack_of("A", ModLoader::fabric, false), "", "a-"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(modpack_install_folder_name(c.modpack, c.version), c.folder) << c.modpack.name;
    }
    // The loader is appended even when the name already says it, so the word appears twice.
    EXPECT_EQ(modpack_folder_key(modpack_of("NeoForge", ModLoader::neoforge, true)), "neoforge-neoforge-performance");
    EXPECT_EQ(modpack_folder_key(modpack_of("???", ModLoader::fabric, false)), "");
}

}  // namespace
}  // namespace ruvo::mods
