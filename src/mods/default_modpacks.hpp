#pragma once
// The five default modpacks, the default store, the loaders the defaults always keep, the rule
// by which a Minecraft version picks a default while the player has chosen none, and the
// performance bundle. All pure: nothing here reads or writes a file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mods/modpack_records.hpp"

namespace ruvo::mods {

inline constexpr std::string_view default_sodium_id = "default-sodium";
inline constexpr std::string_view default_vulcan_id = "default-vulcan";
inline constexpr std::string_view default_neoforge_id = "default-neoforge";
inline constexpr std::string_view default_vanilla_id = "default-vanilla";
inline constexpr std::string_view default_custom_id = "default-custom";

ModsStore build_default_modpacks();
Modpack build_default_neoforge_modpack();
Modpack build_default_vanilla_modpack();
ModpackAutoDefault vulcan_auto_default();
ModEntry default_modpack_entry(std::string_view slug, std::string_view title);

// Sets the fixed loader of every modpack that carries a default id; true when one changed.
bool repair_default_modpack_loaders(std::vector<Modpack>& modpacks);

// "1.21.4" as 1, 21, 4; nothing unless every dot-separated piece is an unsigned 32-bit number.
std::optional<std::vector<std::uint32_t>> parse_game_version_parts(std::string_view version);
// Both ends included; missing positions count as 0, so 1.21 equals 1.21.0.
bool version_in_auto_default_range(std::string_view version, std::string_view min, std::string_view max);
// The first modpack whose range holds the version, else "default-sodium" when there is one,
// else the store's active id.
std::string find_auto_default_modpack(const ModsStore& store, std::string_view version);

// The modpack's own mods, then the bundle mods of its loader that it lacks and that clash
// with none of its own.
std::vector<ModEntry> performance_bundle_slugs(const Modpack& modpack);
bool bundle_mod_conflicts(std::string_view bundle_slug, const std::vector<ModEntry>& mods);

}  // namespace ruvo::mods
