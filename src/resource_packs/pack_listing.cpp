/*
 * Turns a game directory and a version into the one record the front end gets. The folder scan
 * gives the names and their order, each name gets either its metadata or a placeholder entry, and
 * the enabled flags, notice and sets are filled in afterwards. The flags come last because they
 * are matched by name against the finished entries, placeholders included.
 */
#include "resource_packs/pack_listing.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "resource_packs/enabled_packs.hpp"
#include "resource_packs/pack_folder_scan.hpp"
#include "resource_packs/pack_formats.hpp"
#include "resource_packs/pack_paths.hpp"

namespace ruvo::resource_packs {

namespace fs = std::filesystem;

std::string no_known_format_notice(std::string_view mc_version) {
    return fmt::format("Minecraft {} has no known resource-pack format, so packs are left untouched.", mc_version);
}

PackSummary unreadable_pack_summary(const std::string& name, const std::string& mc_version, std::string error) {
    PackSummary entry;
    entry.name = name;
    const std::u8string stem = fs::path(std::u8string(name.begin(), name.end())).stem().u8string();
    entry.title = stem.empty() ? name : std::string(stem.begin(), stem.end());
    // `compatible` and `convertible` keep their false defaults, so such an entry offers no
    // conversion.
    entry.format_label = "Unreadable";
    entry.display_version = mc_version;
    entry.error = std::move(error);
    return entry;
}

Result<ResourcePackListing> build_resource_pack_listing(const fs::path& game_dir, const std::string& mc_version) {
    const fs::path folder = pack_folder(game_dir);
    auto names = scan_resource_pack_folder(folder);
    if (!names) return std::unexpected(names.error());
    ResourcePackListing listing{.mc_version = mc_version};
    listing.packs.reserve(names->size());
    for (const std::string& name : *names) {
        auto summary = read_pack_metadata(game_dir, folder, name, mc_version);
        // A failed read costs only this entry: the scan order is kept and the error text moves
        // into the placeholder.
        listing.packs.push_back(summary ? std::move(*summary)
                                        : unreadable_pack_summary(name, mc_version, std::move(summary.error())));
    }
    const std::vector<std::string> enabled = read_enabled_pack_names(game_dir);
    for (PackSummary& pack : listing.packs) pack.enabled = std::ranges::find(enabled, pack.name) != enabled.end();
    // An empty version means none was given, which is no reason for a notice.
    if (!mc_version.empty() && !pack_format_for_version(mc_version)) {
        listing.notice = no_known_format_notice(mc_version);
    }
    ResourcePackSetsFile sets = load_resource_pack_sets(game_dir);
    listing.active_set_id = std::move(sets.active_id);
    listing.sets = std::move(sets.sets);
    return listing;
}

std::string write_resource_pack_listing(const ResourcePackListing& listing) {
    return json::write_record_compact(listing);
}

}  // namespace ruvo::resource_packs
