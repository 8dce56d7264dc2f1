#pragma once
// The commands that add packs to the active game directory: picked paths, a dropped file and a
// download. Each answers the fresh listing; new packs join the active set.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/raw_request.hpp"
#include "core/result.hpp"
#include "resource_packs/pack_listing.hpp"

namespace ruvo::resource_packs {

// Imports every path it can; the texts of the others become the listing's notice, or the
// failure when the pack folder is left with no pack at all.
Result<ResourcePackListing> import_pack_paths(const std::filesystem::path& game_dir,
                                              const std::vector<std::string>& paths, const std::string& mc_version);

Result<ResourcePackListing> store_dropped_pack(const std::filesystem::path& game_dir, std::string_view name,
                                               std::string_view bytes, const std::string& mc_version);

Result<ResourcePackListing> import_resource_packs(std::vector<std::string> paths, std::string mc_version);
Result<ResourcePackListing> import_resource_pack_bytes(core::RawRequest request);
Result<ResourcePackListing> download_resource_pack(std::string url, std::string file_name, std::string mc_version);

}  // namespace ruvo::resource_packs
