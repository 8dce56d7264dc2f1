#pragma once
// Saving one shader pack of the active game folder as a zip file elsewhere: a zip pack is
// copied as it is, a folder pack becomes a new archive of its files.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace ruvo::shaders {

Result<void> export_shader_pack(std::string name, std::string dest_path);

// The export with the game folder given, after the name and extension checks.
Result<void> export_shader_to_zip(const std::filesystem::path& game_dir, std::string_view name,
                                  const std::filesystem::path& destination);

// Refuses a destination whose folder is missing, is the shader folder, lies inside the exported
// folder pack (the archive would read itself), or a file that is the pack.
Result<void> check_shader_export_destination(const std::filesystem::path& destination,
                                             const std::filesystem::path& shader_folder,
                                             const std::filesystem::path& source);

// The files under `folder` as paths relative to `root`, depth first in listing order; links
// and folders themselves are left out.
Result<void> collect_pack_files(const std::filesystem::path& root, const std::filesystem::path& folder,
                                std::vector<std::filesystem::path>& files);

}  // namespace ruvo::shaders
