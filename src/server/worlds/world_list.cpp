/*
 * Builds the world list from three sources: the folders in the server directory, each world's own
 * metadata and record, and the server-wide config and version map. Shared values are loaded once
 * into a context, then each folder is filtered, read and merged into a summary. The active world
 * is added if the scan did not find it, and the result is sorted last.
 */
#include "server/worlds/world_list.hpp"

#include <algorithm>
#include <system_error>

#include "core/names.hpp"
#include "core/paths.hpp"
#include "core/text/utf8.hpp"
#include "server/config/server_config.hpp"
#include "server/files/server_json.hpp"
#include "server/files/server_paths.hpp"
#include "server/worlds/file_presence.hpp"
#include "server/worlds/world_metadata.hpp"
#include "server/worlds/world_record.hpp"

namespace ruvo::server {

namespace {

// Server-wide values that each summary may need, loaded before the scan.
struct ListContext {
    std::string active;
    std::string configured_version;
    StringMap versions;
};

// A folder counts as a world if it has a level.dat or a record, or is the active one. Names ending
// like a Nether or End folder need more than level.dat: "world_nether" is passed over unless it
// has a record or is active, since such a folder normally belongs to "world".
bool is_world_candidate(const std::filesystem::path& folder, const std::string& name, const std::string& active) {
    const bool has_record = has_metadata(folder / world_record_file);
    if (!has_metadata(folder / "level.dat") && !has_record && name != active) return false;
    const bool dimension_folder = name.ends_with("_nether") || name.ends_with("_the_end");
    return !dimension_folder || has_record || name == active;
}

// Merges the sources with a different priority per field. The record wins for the name, as it
// holds what the user typed, but the world's own metadata wins for the seed. An empty level name
// falls back to the folder name.
WorldSummary summarize(const std::string& name, const std::optional<WorldMetadata>& metadata,
                       const std::optional<WorldRecord>& record, const ListContext& context) {
    WorldSummary summary{.id = name, .name = name, .active = name == context.active, .generated = metadata.has_value()};
    if (record) summary.name = record->name;
    else if (metadata && !metadata->level_name.empty()) summary.name = metadata->level_name;
    if (metadata && metadata->seed) summary.seed = metadata->seed;
    else if (record) summary.seed = record->seed;
    if (metadata) summary.data_version = metadata->data_version;
    // The record comes first, then the version map, and the configured version is assumed only for
    // the active world. Another world with neither keeps no version.
    if (record && record->minecraft_version) summary.minecraft_version = record->minecraft_version;
    else if (const auto found = context.versions.find(name); found != context.versions.end()) summary.minecraft_version = found->second;
    else if (summary.active) summary.minecraft_version = context.configured_version;
    // An imported world's record was written without a chosen build range, so none is reported for
    // it.
    if (record && !record->copied) {
        summary.min_y = record->min_y;
        summary.height = record->height;
    }
    return summary;
}

}  // namespace

Result<std::vector<WorldSummary>> list_worlds(const std::filesystem::path& server_dir) {
    ListContext context;
    auto active = active_world_name(server_dir);
    if (!active) return fail(std::move(active.error()));
    context.active = std::move(*active);
    auto config = load_server_config(server_dir);
    if (!config) return fail(std::move(config.error()));
    context.configured_version = config->version;
    auto versions = read_server_json_bounded(server_dir / world_versions_file);
    if (!versions) return fail(std::move(versions.error()));
    context.versions = std::move(*versions);

    std::vector<WorldSummary> worlds;
    std::error_code error;
    std::filesystem::directory_iterator listing(server_dir, error);
    if (error) return os_error(error.value());
    for (const std::filesystem::directory_iterator end; listing != end; listing.increment(error)) {
        if (error) return os_error(error.value());
        const auto& folder = listing->path();
        // Entries whose type cannot be read are skipped instead of failing the list. The test
        // follows links, hence the separate link check below.
        if (!listing->is_directory(error) || error) continue;
        auto linked = core::is_reparse_point(folder);
        if (!linked) return fail(std::move(linked.error()));
        if (*linked) continue;
        if (folder.filename().empty()) return fail("Invalid world path.");
        const std::string name = core::decode_utf8_lossy(folder.filename().string());
        if (!core::validate_server_file_name(name)) continue;
        if (!is_world_candidate(folder, name, context.active)) continue;
        // Unreadable metadata is tolerated and shows the world as not generated, whereas a record
        // that fails to read fails the whole list.
        auto metadata = read_world_metadata(folder);
        auto record = read_world_record(folder);
        if (!record) return fail(std::move(record.error()));
        worlds.push_back(summarize(name, metadata ? std::optional(std::move(*metadata)) : std::nullopt, *record, context));
    }
    // A server that has not run yet may have no folder for its active world; it is then listed
    // with its id as name and generated left false.
    const bool active_listed = std::ranges::any_of(worlds, [&](const auto& world) { return world.id == context.active; });
    if (!active_listed) {
        auto again = load_server_config(server_dir);
        if (!again) return fail(std::move(again.error()));
        worlds.push_back({.id = context.active, .name = context.active, .active = true, .minecraft_version = again->version});
    }
    // Sorts on the displayed name, not the id. With "survival" active beside "beta" and "alpha",
    // the order is survival, alpha, beta; equal names keep their listing order.
    std::ranges::stable_sort(worlds, [](const WorldSummary& a, const WorldSummary& b) {
        if (a.active != b.active) return a.active;
        return a.name < b.name;
    });
    return worlds;
}

}  // namespace ruvo::server
