/*
 * Loads and saves the sets file of a game directory, with the lookups a change needs in between. A
 * change takes the lock, loads, edits the returned record and saves it; neither the load nor the
 * save takes the lock itself. Loading turns whatever it cannot read into the default record, so
 * the save looks at the file on disk again before replacing it.
 */
#include "resource_packs/pack_sets.hpp"

#include <cerrno>

#include <fmt/format.h>

#include "core/atomic_file.hpp"
#include "core/json_store.hpp"
#include "core/path_locks.hpp"
#include "core/read_file.hpp"
#include "core/text/utf8.hpp"
#include "resource_packs/pack_paths.hpp"

namespace ruvo::resource_packs {

namespace fs = std::filesystem;

namespace pack_sets_detail {

constexpr std::string_view sets_temp_name = "resource-pack-sets.json.tmp";

bool names_stored_set(const ResourcePackSetsFile& file, std::string_view id) {
    return std::ranges::any_of(file.sets, [&](const ResourcePackSet& set) { return set.id == id; });
}

// Whether the file on disk, if any, is one a save may simply replace.
bool holds_readable_sets(const fs::path& path) {
    const auto bytes = core::read_file_bytes(path);
    // A missing file may be replaced. One that exists but cannot be read may still hold sets, so
    // it does not count as replaceable.
    if (!bytes) return bytes.error() == ENOENT;
    return core::is_valid_utf8(*bytes) && read_resource_pack_sets_text(*bytes).has_value();
}

}  // namespace pack_sets_detail

std::unique_lock<std::mutex> lock_resource_pack_sets(const fs::path& game_dir) {
    static core::PathLocks locks;
    return locks.lock(game_dir);
}

Result<ResourcePackSetsFile> read_resource_pack_sets_text(std::string_view text) {
    return json::read_text<ResourcePackSetsFile>(text);
}

std::string resource_pack_sets_text(const ResourcePackSetsFile& file) { return json::write_record_pretty(file); }

ResourcePackSetsFile load_resource_pack_sets(const fs::path& game_dir) {
    using namespace pack_sets_detail;
    const auto bytes = core::read_file_bytes(sets_file_path(game_dir));
    if (!bytes || !core::is_valid_utf8(*bytes)) return {};
    auto file = read_resource_pack_sets_text(*bytes);
    if (!file) return {};
    // The empty id is tested on its own because a stored set with an empty id would otherwise
    // match it.
    if (file->active_id != all_packs_set_id && (file->active_id.empty() || !names_stored_set(*file, file->active_id))) {
        file->active_id = all_packs_set_id;
    }
    return std::move(*file);
}

Result<void> save_resource_pack_sets(const fs::path& game_dir, const ResourcePackSetsFile& file) {
    using namespace pack_sets_detail;
    const fs::path path = sets_file_path(game_dir);
    if (!holds_readable_sets(path) && !core::move_corrupt_json_aside(path)) {
        return fail(fmt::format("{} could not be read or moved aside; it was left unchanged.", path.string()));
    }
    return core::write_file_through(path, sets_temp_name, resource_pack_sets_text(file));
}

std::string new_resource_pack_set_id(const ResourcePackSetsFile& file, std::int64_t unix_seconds) {
    // Times at or below zero count from 0. At 500, with "rp-500" and "rp-501" stored, the result
    // is "rp-502".
    std::uint64_t number = unix_seconds > 0 ? static_cast<std::uint64_t>(unix_seconds) : 0;
    std::string id = fmt::format("rp-{}", number);
    while (pack_sets_detail::names_stored_set(file, id)) id = fmt::format("rp-{}", ++number);
    return id;
}

// The pointer leads into file.sets, so adding or erasing sets can leave it dangling.
ResourcePackSet* find_resource_pack_set(ResourcePackSetsFile& file, std::string_view id) {
    const auto found = std::ranges::find(file.sets, id, &ResourcePackSet::id);
    return found == file.sets.end() ? nullptr : &*found;
}

}  // namespace ruvo::resource_packs
