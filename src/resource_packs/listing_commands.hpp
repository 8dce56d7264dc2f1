#pragma once
// The listing commands on the active game directory: the listing itself, and switching one pack
// on or off in options.txt.

#include <string>

#include "core/result.hpp"
#include "resource_packs/pack_listing.hpp"

namespace ruvo::resource_packs {

Result<ResourcePackListing> list_resource_packs(std::string mc_version);

// The pack must be in the pack folder, for disabling too; the game version only picks the
// listing of the answer.
Result<ResourcePackListing> set_resource_pack_enabled(std::string name, bool enabled, std::string mc_version);

}  // namespace ruvo::resource_packs
