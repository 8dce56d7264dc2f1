#pragma once
// The commands that create, copy, delete and pick resource-pack sets and take a pack out of one,
// on the active game directory. They change the sets file only, never options.txt, and answer
// the listing for the game version they are given.

#include <filesystem>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "resource_packs/pack_listing.hpp"

namespace ruvo::resource_packs {

Result<ResourcePackListing> create_resource_pack_set(std::string name, std::string mc_version);
Result<ResourcePackListing> clone_resource_pack_set(std::string id, std::string mc_version);
Result<ResourcePackListing> delete_resource_pack_set(std::string id, std::string mc_version);
Result<ResourcePackListing> set_active_resource_pack_set(std::string id, std::string mc_version);
Result<ResourcePackListing> remove_resource_pack_from_set(std::string set_id, std::string pack_name,
                                                          std::string mc_version);

// Appends packs just placed in the folder to the active stored set (none while "all" is
// active), skipping invalid names and names already in it. The import and download commands
// call it and go on without it when it fails.
Result<void> add_packs_to_active_set(const std::filesystem::path& game_dir, const std::vector<std::string>& names);

}  // namespace ruvo::resource_packs
