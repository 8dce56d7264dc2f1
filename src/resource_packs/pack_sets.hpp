#pragma once
// The named resource-pack sets of a game directory and which one is active, kept in
// <game dir>/.ruvo/resource-pack-sets.json. The whole folder is the built-in set "all", which is
// never stored.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"
#include "core/result.hpp"

namespace ruvo::resource_packs {

inline constexpr std::string_view all_packs_set_id = "all";

struct ResourcePackSet {
    std::string id;  // "rp-{unix seconds}", counted up while taken
    std::string name;
    std::vector<std::string> packs;  // pack names, in the order they were added
    bool operator==(const ResourcePackSet&) const = default;
};

struct ResourcePackSetsFile {
    std::string active_id{all_packs_set_id};
    std::vector<ResourcePackSet> sets;
    bool operator==(const ResourcePackSetsFile&) const = default;
};

constexpr auto json_fields(json::For<ResourcePackSet>) {
    using json::field;
    return json::record<ResourcePackSet>("ResourcePackSet", field("id", &ResourcePackSet::id),
                                         field("name", &ResourcePackSet::name),
                                         field("packs", &ResourcePackSet::packs));
}

constexpr auto json_fields(json::For<ResourcePackSetsFile>) {
    using json::field;
    return json::record<ResourcePackSetsFile>("ResourcePackSetsFile",
                                              field("activeId", &ResourcePackSetsFile::active_id),
                                              field("sets", &ResourcePackSetsFile::sets));
}

// The process-wide lock of one game directory's sets file. A change holds it from its load to
// its save, so that two changes at once cannot drop one another.
std::unique_lock<std::mutex> lock_resource_pack_sets(const std::filesystem::path& game_dir);

// The stored sets, with the active id made "all" unless it names a stored set. A missing or
// unreadable file gives "all" and no sets; nothing is repaired here.
ResourcePackSetsFile load_resource_pack_sets(const std::filesystem::path& game_dir);

// Pretty text through "resource-pack-sets.json.tmp". A file on disk that is not a readable sets
// file is moved aside first, so its sets are never lost to the save; when that fails the save
// is refused.
Result<void> save_resource_pack_sets(const std::filesystem::path& game_dir, const ResourcePackSetsFile& file);

// "rp-{seconds}", or the next number up that no stored set has.
std::string new_resource_pack_set_id(const ResourcePackSetsFile& file, std::int64_t unix_seconds);

// The first stored set with this id, or null.
ResourcePackSet* find_resource_pack_set(ResourcePackSetsFile& file, std::string_view id);

Result<ResourcePackSetsFile> read_resource_pack_sets_text(std::string_view text);
std::string resource_pack_sets_text(const ResourcePackSetsFile& file);

}  // namespace ruvo::resource_packs
