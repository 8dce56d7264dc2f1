#pragma once
// Saving a pack of the active game folder, or its converted copy for one game version, as a
// zip file outside the game's pack folder.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::resource_packs {

// "Invalid Minecraft version." unless is_valid_mc_version.
Result<void> validate_mc_version(std::string_view version);

// Refuses destinations that would overwrite the pack or anything in the pack folder, land in
// the conversion store, or lie in a folder that does not exist.
Result<void> check_export_destination(const std::filesystem::path& destination,
                                      const std::filesystem::path& pack_folder,
                                      const std::filesystem::path& conversion_store,
                                      const std::filesystem::path& pack_path);

// The blocking work: the pack (zip copied, folder packed) or its converted copy for
// `mc_version`, written beside the destination and renamed over it once complete.
Result<void> export_pack_to_path(std::string_view pack_name, const std::filesystem::path& destination,
                                 const std::optional<std::string>& mc_version);

// The command: checks the arguments, then export_pack_to_path. Answers null.
Result<void> export_resource_pack(std::string pack_name, std::optional<std::string> mc_version,
                                  std::string dest_path);

}  // namespace ruvo::resource_packs
