#pragma once
// The front end's edits of modpacks and their mods. Each loads the store, changes it and saves
// it under MODS_STORE_LOCK, so that overlapping edits (the page, a crash fix) all survive.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "mods/modpack_records.hpp"

namespace ruvo::mods {

inline constexpr std::size_t max_modpack_name_length = 40;  // code points
inline constexpr std::string_view modpack_not_found_text = "Modpack not found";
inline constexpr std::string_view name_too_long_text = "Name is too long (max. 40 characters)";

// "custom-{slug}-{ms}", then "-2", "-3", ... while a modpack of the store has that id.
std::string new_modpack_id(const ModsStore& store, std::string_view name, std::uint64_t now_ms);
// "{name} 2", "{name} 3", ...: the first that no modpack of the store is named.
std::string next_free_numbered_name(const ModsStore& store, std::string_view name);
bool modpack_name_taken(const ModsStore& store, std::string_view name);
// The icon address when it is an https address on Modrinth's file CDN; nothing otherwise.
std::optional<std::string> accepted_icon_url(std::optional<std::string_view> icon_url);

Result<Modpack> create_modpack(core::AppHandle& app, std::string_view name, std::optional<std::string> loader,
                               std::optional<std::string> icon_url);
Result<Modpack> clone_modpack(core::AppHandle& app, std::string_view id);
Result<void> delete_modpack(core::AppHandle& app, std::string_view id);
Result<void> set_active_modpack(core::AppHandle& app, std::string_view id);
Result<void> set_modpack_performance(core::AppHandle& app, std::string_view modpack_id, bool enabled);
Result<void> add_mod_to_modpack(core::AppHandle& app, std::string_view modpack_id, ModEntry entry);
Result<std::uint32_t> add_mods_to_modpack(core::AppHandle& app, std::string_view modpack_id,
                                          const std::vector<ModEntry>& entries);
Result<void> remove_mod_from_modpack(core::AppHandle& app, std::string_view modpack_id, std::string_view slug);
Result<void> set_mod_enabled(core::AppHandle& app, std::string_view modpack_id, std::string_view slug, bool enabled);
Result<void> set_mod_version(core::AppHandle& app, std::string_view modpack_id, std::string_view slug,
                             std::optional<std::string> version_id);
Result<void> set_dependency_override(core::AppHandle& app, std::string_view modpack_id, std::string_view project_key,
                                     std::string version_id);
Result<void> clear_dependency_override(core::AppHandle& app, std::string_view modpack_id,
                                       std::string_view project_key);

}  // namespace ruvo::mods
