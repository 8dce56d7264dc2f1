#pragma once
// Which entries of a pack folder are packs: zip files and folders holding a pack.mcmeta, under a
// valid pack name, never a link.

#include <filesystem>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace ruvo::resource_packs {

// The pack names, sorted stably by their Unicode lower-case form. A missing folder has none; a
// folder that cannot be listed, or an entry whose own metadata cannot be read, is the system's
// error text.
Result<std::vector<std::string>> scan_resource_pack_folder(const std::filesystem::path& pack_folder);

// Stable sort by Unicode lower case, compared byte by byte.
void sort_pack_names(std::vector<std::string>& names);

}  // namespace ruvo::resource_packs
