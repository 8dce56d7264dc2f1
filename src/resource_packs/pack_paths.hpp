#pragma once
// Where the resource-pack code keeps its files, which names from outside it accepts, and how a
// name becomes a path that stays inside its folder. No other file joins an outside name onto a
// folder by itself.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::resource_packs {

// <game dir>/resourcepacks, the game's own pack folder.
std::filesystem::path pack_folder(const std::filesystem::path& game_dir);
// <game dir>/.ruvo/resource-pack-conversions
std::filesystem::path conversion_store_root(const std::filesystem::path& game_dir);
// <game dir>/.ruvo/resource-pack-sandbox
std::filesystem::path conversion_sandbox_dir(const std::filesystem::path& game_dir);
// <game dir>/.ruvo/resource-pack-sets.json
std::filesystem::path sets_file_path(const std::filesystem::path& game_dir);
// <game dir>/.ruvo/resource-pack-conversions/fingerprints.json; nothing created or tested.
std::filesystem::path fingerprints_path(const std::filesystem::path& game_dir);

// One file or folder name: not empty, no leading ".", no control character (C0, DEL, C1), no
// "/", ":" or "\", exactly one path component. Also the shader packs' name rule.
bool is_valid_pack_name(std::string_view name);
Result<void> validate_pack_name(std::string_view name);

// 1 to 32 bytes of ASCII letters, digits, ".", "-", "+", "_", starting with a letter or digit.
// Game versions name files in the conversion store, so this is what keeps them inside it.
bool is_valid_mc_version(std::string_view version);
// Exactly 64 hexadecimal characters, either case.
bool is_valid_conversion_id(std::string_view id);

// Whether `path` resolves inside the resolved `root` (the root itself counts).
bool is_inside_folder(const std::filesystem::path& root, const std::filesystem::path& path);

// The pack's path (not resolved) once the name passed the rule, names an existing entry
// directly in the folder, resolves inside it and is no link.
Result<std::filesystem::path> resolve_pack_path(const std::filesystem::path& pack_folder,
                                                      std::string_view name);

// Creates the folder with its parents and answers its resolved path.
Result<std::filesystem::path> create_and_resolve_folder(const std::filesystem::path& folder);

// The pack's resolved store folder, created.
Result<std::filesystem::path> conversion_store_dir(const std::filesystem::path& game_dir,
                                                         std::string_view conversion_id);
// <store folder>/<version>.zip
Result<std::filesystem::path> converted_copy_path(const std::filesystem::path& game_dir,
                                                        std::string_view conversion_id,
                                                        std::string_view version);
// Whether <store folder>/<version>.deleted is a regular file. An invalid id or version (which
// would name a path outside the store) has no marker.
bool copy_deleted_marker_exists(const std::filesystem::path& game_dir, std::string_view conversion_id,
                                std::string_view version);

std::string missing_file_name_error();

inline constexpr std::string_view invalid_pack_name_error = "Invalid resource pack name.";
inline constexpr std::string_view invalid_mc_version_error = "Invalid Minecraft version.";

}  // namespace ruvo::resource_packs
