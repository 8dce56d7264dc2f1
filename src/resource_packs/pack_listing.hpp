#pragma once
// The resource packs of a game directory as the front end shows them for one game version: every
// pack with its metadata and whether options.txt enables it, and the stored sets. Every
// resource-pack command that changes something answers this record.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.hpp"
#include "core/result.hpp"
#include "resource_packs/pack_metadata.hpp"
#include "resource_packs/pack_sets.hpp"

namespace ruvo::resource_packs {

struct ResourcePackListing {
    std::string mc_version;  // as the caller sent it
    std::vector<PackSummary> packs;
    std::optional<std::string> notice;
    bool superseded = false;  // only conversion runs that were overtaken set it
    std::string active_set_id{all_packs_set_id};
    std::vector<ResourcePackSet> sets;
};

constexpr auto json_fields(json::For<ResourcePackListing>) {
    using json::field;
    return json::record<ResourcePackListing>("ResourcePackListing",
                                             field("mcVersion", &ResourcePackListing::mc_version),
                                             field("packs", &ResourcePackListing::packs),
                                             field("notice", &ResourcePackListing::notice),
                                             field("superseded", &ResourcePackListing::superseded),
                                             field("activeSetId", &ResourcePackListing::active_set_id),
                                             field("sets", &ResourcePackListing::sets));
}

// "Minecraft {} has no known resource-pack format, so packs are left untouched."
std::string no_known_format_notice(std::string_view mc_version);

// The entry of a pack whose metadata could not be read: "Unreadable", with the reason as its
// error. One such pack never fails a listing.
PackSummary unreadable_pack_summary(const std::string& name, const std::string& mc_version, std::string error);

// Scans <game dir>/resourcepacks and reads every pack's metadata, options.txt and the sets file.
// Only a pack folder that cannot be listed fails it.
Result<ResourcePackListing> build_resource_pack_listing(const std::filesystem::path& game_dir,
                                                        const std::string& mc_version);

// Compact JSON, keys in the record's order.
std::string write_resource_pack_listing(const ResourcePackListing& listing);

}  // namespace ruvo::resource_packs
