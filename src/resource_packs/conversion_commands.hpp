#pragma once
// The conversion commands on the active game directory: the automatic run for a game version,
// the player's explicit conversion of one pack, and the deletion of one converted copy, which
// keeps the automatic run from making it again.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "resource_packs/conversion_batch.hpp"
#include "resource_packs/pack_listing.hpp"

namespace ruvo::resource_packs {

inline constexpr std::string_view deleted_marker_text = "deleted by user";

// Every pack that does not fit `mc_version` and has no copy or deletion marker for it.
Result<ResourcePackListing> ensure_resource_pack_conversions(core::AppHandle& app, std::string mc_version);

// The named pack, even when it already fits; an earlier deletion of its copy is lifted.
Result<ResourcePackListing> convert_resource_pack(core::AppHandle& app, std::string pack_name,
                                                  std::string mc_version);

Result<ResourcePackListing> delete_resource_pack_copy(std::string pack_name, std::string mc_version);

// The blocking work of delete_resource_pack_copy, the arguments already checked.
Result<ResourcePackListing> delete_converted_copy(const std::filesystem::path& game_dir, const std::string& pack_name,
                                                  const std::string& mc_version);

// "<version>.deleted" in the pack's store folder, holding "deleted by user".
Result<void> write_deleted_marker(const std::filesystem::path& game_dir, std::string_view fingerprint,
                                  std::string_view mc_version);

// The commands' runs with limits of the caller's (tests shorten the converter's time limit).
Result<ResourcePackListing> ensure_resource_pack_conversions_with(core::AppHandle& app, const std::string& mc_version,
                                                                  const ConverterLimits& limits);
Result<ResourcePackListing> convert_resource_pack_with(core::AppHandle& app, const std::string& pack_name,
                                                       const std::string& mc_version, const ConverterLimits& limits);

}  // namespace ruvo::resource_packs
