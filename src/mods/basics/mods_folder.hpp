#pragma once
// Where a mods folder named by the front end may lie: a direct child of "cloud-mods" in the game
// directory, and nowhere else.

#include <filesystem>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::mods {

inline constexpr std::string_view cloud_mods_folder_name = "cloud-mods";
inline constexpr std::string_view invalid_mods_folder_text = "Invalid mods folder.";

// The full path of a direct child of <game dir>/cloud-mods, in any spelling that resolves to
// that root ("\" or "/", a trailing separator, white space around it, a link to the root).
// Creates the root; the child itself need not exist. Answers the root joined with the child's
// name, or "Invalid mods folder." (as for any relative path).
Result<std::filesystem::path> resolve_mods_folder(const std::filesystem::path& game_dir, std::string_view folder);

}  // namespace ruvo::mods
