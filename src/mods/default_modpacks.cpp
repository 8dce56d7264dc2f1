/*
 * Builds the default modpacks from constant tables and answers questions about modpacks handed in
 * by the caller. Two of those answers depend on each other's data: the version range that
 * build_default_modpacks puts on Vulcan is what find_auto_default_modpack later tests a game
 * version against, through the parser and compare_parts. The performance bundle is worked out on
 * request from the loader's table and the modpack's own mods, and is never written back into the
 * modpack. No state is shared between calls.
 */
#include "mods/default_modpacks.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <span>
#include <utility>

#include "core/text/utf8.hpp"

namespace ruvo::mods {

namespace defaults_detail {

// Holds views only, which is fine because the entries below are built from string literals.
struct BundleMod {
    std::string_view slug;
    std::string_view title;
};

constexpr BundleMod sodium{"sodium", "Sodium"}, lithium{"lithium", "Lithium"},
    ferrite_core{"ferrite-core", "FerriteCore"}, modernfix{"modernfix", "ModernFix"},
    entityculling{"entityculling", "EntityCulling"}, krypton{"krypton", "Krypton"},
    immediatelyfast{"immediatelyfast", "ImmediatelyFast"}, c2me{"c2me-fabric", "C2ME"},
    scalablelux{"scalablelux", "ScalableLux"}, badoptimizations{"badoptimizations", "BadOptimizations"},
    dynamic_fps{"dynamic-fps", "Dynamic FPS"};

// The order here is the order in which performance_bundle_slugs appends the mods.
constexpr std::array fabric_bundle{sodium,    lithium,     ferrite_core,     modernfix,  entityculling, krypton,
                                   immediatelyfast, c2me, scalablelux, badoptimizations, dynamic_fps};
// Against the Fabric list this lacks sodium, lithium, krypton, c2me-fabric and scalablelux; the
// NeoForge list below lacks only krypton and c2me-fabric.
constexpr std::array forge_bundle{ferrite_core, modernfix, entityculling, immediatelyfast, badoptimizations,
                                  dynamic_fps};
constexpr std::array neoforge_bundle{sodium,          lithium,     ferrite_core,     modernfix,  entityculling,
                                     immediatelyfast, scalablelux, badoptimizations, dynamic_fps};

constexpr std::array<std::string_view, 1> dynamic_fps_clashes{"vulkanmod"};
// Slugs that keep sodium out of the bundle when the modpack itself lists one of them. They are
// compared exactly, so spelling and case must match the entry's slug.
constexpr std::array<std::string_view, 7> sodium_clashes{"xenon",     "rubidium",  "vulkanmod",      "embeddium",
                                                         "celeritas", "optifabric", "canvas-renderer"};

// The span points into the constexpr tables above, which live as long as the program, so callers
// may keep it.
std::span<const BundleMod> bundle_of(ModLoader loader) {
    switch (loader) {
    case ModLoader::fabric: return fabric_bundle;
    case ModLoader::forge: return forge_bundle;
    case ModLoader::neoforge: return neoforge_bundle;
    // Vanilla loads no mods, so it ends at the empty span. Naming it, without a default case, lets
    // the compiler warn when a new loader is added but not handled here.
    case ModLoader::vanilla: break;
    }
    return {};
}

Modpack default_modpack(std::string_view id, std::string_view name, ModpackBase base, ModLoader loader,
                        std::vector<ModEntry> mods) {
    Modpack modpack;
    modpack.id = id;
    modpack.name = name;
    modpack.base = base;
    modpack.loader = loader;
    modpack.mods = std::move(mods);
    return modpack;
}

std::vector<ModEntry> sodium_and_iris() {
    return {default_modpack_entry("sodium", "Sodium"), default_modpack_entry("iris", "Iris")};
}

struct FixedLoader {
    std::string_view id;
    ModLoader loader;
};
// The loader that repair_default_modpack_loaders restores for each default id. It has to agree
// with the loaders used by the builders below, or a freshly built store would be changed by its
// first repair.
constexpr std::array<FixedLoader, 5> fixed_loaders{{{default_sodium_id, ModLoader::fabric},
                                                    {default_vulcan_id, ModLoader::fabric},
                                                    {default_custom_id, ModLoader::fabric},
                                                    {default_vanilla_id, ModLoader::vanilla},
                                                    {default_neoforge_id, ModLoader::neoforge}}};

// Position by position; a missing position counts as 0.
int compare_parts(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    const std::size_t length = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint32_t x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
        // The first difference decides, so 1.21.4 is below 26.1.2 because 1 < 26, and 26.2 is
        // above it because 2 > 1 in the second position.
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

}  // namespace defaults_detail

ModEntry default_modpack_entry(std::string_view slug, std::string_view title) {
    ModEntry entry;
    entry.slug = slug;
    entry.title = title;
    entry.enabled = true;
    return entry;
}

ModpackAutoDefault vulcan_auto_default() {
    // Lower end, upper end and the text that explains the range. The text repeats both versions,
    // so a change of the range must change it too.
    return {"1.21", "26.1.2",
            "VulkanMod only goes up to Minecraft 26.1.2. Newer versions already include Vulkan, so Vulcan is the "
            "automatic default only from 1.21 through 26.1.2. And only until you choose a modpack yourself. Every "
            "other version uses Sodium."};
}

Modpack build_default_neoforge_modpack() {
    return defaults_detail::default_modpack(default_neoforge_id, "NeoForge", ModpackBase::sodium,
                                            ModLoader::neoforge, defaults_detail::sodium_and_iris());
}

Modpack build_default_vanilla_modpack() {
    return defaults_detail::default_modpack(default_vanilla_id, "Vanilla", ModpackBase::custom, ModLoader::vanilla,
                                            {});
}

ModsStore build_default_modpacks() {
    using defaults_detail::default_modpack;
    Modpack vulcan = default_modpack(default_vulcan_id, "Vulcan", ModpackBase::vulcan, ModLoader::fabric,
                                     {default_modpack_entry("vulkanmod", "VulkanMod")});
    // With the bundle on, Vulcan resolves to 10 mods: its own vulkanmod plus the 11 Fabric bundle
    // mods, less sodium and dynamic-fps, which both clash with vulkanmod.
    vulcan.performance_enabled = true;
    vulcan.auto_default = vulcan_auto_default();
    ModsStore store;
    store.modpacks = {default_modpack(default_sodium_id, "Sodium", ModpackBase::sodium, ModLoader::fabric,
                                      defaults_detail::sodium_and_iris()),
                      std::move(vulcan), build_default_neoforge_modpack(), build_default_vanilla_modpack(),
                      default_modpack(default_custom_id, "Custom", ModpackBase::custom, ModLoader::fabric, {})};
    // Must be the id of a modpack in the list above. The flag below records that this is a preset
    // and not the player's choice.
    store.active_modpack_id = default_vulcan_id;
    store.modpack_explicitly_selected = false;
    return store;
}

bool repair_default_modpack_loaders(std::vector<Modpack>& modpacks) {
    bool changed = false;
    for (Modpack& modpack : modpacks) {
        for (const auto& fixed : defaults_detail::fixed_loaders) {
            // Only ids in the table are touched, so other modpacks keep whatever loader they have.
            // Testing for a difference first keeps the answer false when nothing had to change.
            if (modpack.id == fixed.id && modpack.loader != fixed.loader) {
                modpack.loader = fixed.loader;
                changed = true;
            }
        }
    }
    return changed;
}

std::optional<std::vector<std::uint32_t>> parse_game_version_parts(std::string_view version) {
    version = core::trim_white_space(version);
    if (version.empty()) return std::nullopt;
    std::vector<std::uint32_t> parts;
    while (true) {
        const std::size_t dot = version.find('.');
        // Without a further dot, find gives npos and substr takes the whole rest, which makes this
        // the last piece.
        const std::string_view piece = version.substr(0, dot);
        // An empty piece rejects "1..2" and "1.21."; a non-digit rejects names such as "1.21-pre1"
        // or "24w14a".
        if (piece.empty() || !std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return std::nullopt;
        }
        std::uint32_t value = 0;
        const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        // After the digit check this catches overflow: 4294967295 still fits, 4294967296 does not.
        if (error != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
        parts.push_back(value);
        if (dot == std::string_view::npos) return parts;
        version.remove_prefix(dot + 1);
    }
}

bool version_in_auto_default_range(std::string_view version, std::string_view min, std::string_view max) {
    const auto v = parse_game_version_parts(version), low = parse_game_version_parts(min),
               high = parse_game_version_parts(max);
    // An unreadable version, or an unreadable bound, counts as outside the range and not as an
    // error.
    if (!v || !low || !high) return false;
    return defaults_detail::compare_parts(*v, *low) >= 0 && defaults_detail::compare_parts(*v, *high) <= 0;
}

std::string find_auto_default_modpack(const ModsStore& store, std::string_view version) {
    for (const Modpack& modpack : store.modpacks) {
        // Store order decides when ranges overlap. In the default store 1.21.4 gives Vulcan, while
        // 1.20.4 falls through to Sodium. Whether the player has already chosen a modpack is not
        // looked at here, so the caller has to check that first.
        if (modpack.auto_default &&
            version_in_auto_default_range(version, modpack.auto_default->min, modpack.auto_default->max)) {
            return modpack.id;
        }
    }
    const bool has_sodium = std::any_of(store.modpacks.begin(), store.modpacks.end(),
                                        [](const Modpack& m) { return m.id == default_sodium_id; });
    return has_sodium ? std::string(default_sodium_id) : store.active_modpack_id;
}

bool bundle_mod_conflicts(std::string_view bundle_slug, const std::vector<ModEntry>& mods) {
    std::span<const std::string_view> clashes;
    // Other slugs keep the empty span, so they never conflict.
    if (bundle_slug == "dynamic-fps") clashes = defaults_detail::dynamic_fps_clashes;
    if (bundle_slug == "sodium") clashes = defaults_detail::sodium_clashes;
    return std::any_of(mods.begin(), mods.end(), [&](const ModEntry& entry) {
        return std::find(clashes.begin(), clashes.end(), entry.slug) != clashes.end();
    });
}

std::vector<ModEntry> performance_bundle_slugs(const Modpack& modpack) {
    std::vector<ModEntry> result = modpack.mods;
    if (!modpack.performance_enabled) return result;
    for (const auto& mod : defaults_detail::bundle_of(modpack.loader)) {
        // An entry counts as held whether or not it is enabled, so a bundle mod the player
        // switched off is not added a second time as enabled.
        const bool held = std::any_of(result.begin(), result.end(),
                                      [&](const ModEntry& entry) { return entry.slug == mod.slug; });
        // Clashes are tested against the modpack's own mods, not the growing result, so one bundle
        // mod cannot push out another.
        if (held || bundle_mod_conflicts(mod.slug, modpack.mods)) continue;
        result.push_back(default_modpack_entry(mod.slug, mod.title));
    }
    return result;
}

}  // namespace ruvo::mods
