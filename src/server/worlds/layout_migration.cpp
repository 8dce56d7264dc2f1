/*
 * Copies a world into a new world folder for another engine or version and rearranges its
 * dimension and data files to suit. The copy is built in a stage folder inside the server folder,
 * gets its own world record there, and is then renamed to its new id. After that, the source
 * world's datapack records are duplicated for the copy. The source's own files stay where they
 * are, though a missing world record is added to it.
 */
#include "server/worlds/layout_migration.hpp"

#include <system_error>

#include "core/random.hpp"
#include "core/staging_dir.hpp"
#include "platform/rename.hpp"
#include "server/config/server_config.hpp"
#include "server/files/server_paths.hpp"
#include "server/worlds/file_presence.hpp"
#include "server/worlds/world_copy.hpp"
#include "server/worlds/world_metadata.hpp"
#include "server/worlds/world_params.hpp"
#include "server/worlds/world_record.hpp"
#include "server/worlds/world_software.hpp"

namespace ruvo::server {

namespace {

// A folder beside the world, named by the world's name plus suffix, and the dimension folder to
// take from it.
struct Sibling {
    std::string_view suffix;
    std::string_view dimension;
};
constexpr Sibling siblings[] = {{"_nether", "DIM-1"}, {"_the_end", "DIM1"}};

// For a source "servers/local/world" this looks for "world_nether/DIM-1" and "world_the_end/DIM1"
// beside it and brings them into destination. It must run after the main copy, because the
// conflict test below looks at what that copy put there.
Result<void> merge_sibling_dimensions(const std::filesystem::path& source, const std::filesystem::path& destination,
                                      CopyCounters& counters) {
    const auto parent = source.parent_path();
    if (parent.empty()) return fail("Invalid world parent.");
    // A path ending in a separator has an empty filename, which gives no name to build the
    // siblings from.
    if (source.filename().empty()) return fail("Invalid world folder.");
    const std::string name = world_folder_text(source);
    for (const auto& sibling : siblings) {
        auto sibling_dir = resolve_server_path(parent, name + std::string(sibling.suffix));
        if (!sibling_dir) return fail(std::move(sibling_dir.error()));
        // A missing sibling is normal, for instance when a dimension was not yet made, so it is
        // passed over.
        if (!has_entry(*sibling_dir)) continue;
        // The siblings are folders of their own, so the check made on the source does not cover
        // them.
        auto lock = world_in_use_check(*sibling_dir);
        if (!lock) return fail(std::move(lock.error()));
        auto dimension = resolve_server_path(*sibling_dir, sibling.dimension);
        if (!dimension) return fail(std::move(dimension.error()));
        if (!has_entry(*dimension)) continue;
        const auto target = destination / sibling.dimension;
        // The main copy already brought this dimension from inside the source. Merging two
        // versions of one dimension would mix their files, so the migration stops.
        if (has_entry(target))
            return fail("Both bundled and separate dimension files exist. Export a verified backup and resolve this "
                        "layout before migrating.");
        std::error_code error;
        if (!std::filesystem::create_directory(target, error) || error) return os_error(error.value());
        if (auto copied = copy_world_dir(*dimension, destination, *sibling_dir, counters); !copied) return copied;
    }
    return {};
}

// Works on the destination, so the source keeps its files. Each file is moved on its own, and a
// failure midway leaves the earlier ones moved.
Result<void> move_paper_data_files(const std::filesystem::path& destination) {
    for (const auto file : paper_data_files) {
        auto from = resolve_server_path(destination, std::string(paper_data_folder) + "/" + std::string(file));
        if (!from) return fail(std::move(from.error()));
        auto to = resolve_server_path(destination, "data/minecraft/" + std::string(file));
        if (!to) return fail(std::move(to.error()));
        // Files that are absent are skipped, so a world holding just some of them still migrates.
        if (!has_entry(*from)) continue;
        std::error_code error;
        std::filesystem::create_directories(to->parent_path(), error);
        if (error) return os_error(error.value());
        std::filesystem::rename(*from, *to, error);  // replacing a file of that name is intended
        if (error) return os_error(error.value());
    }
    return {};
}

}  // namespace

std::string new_world_id() { return "world-" + core::random_hex_token().substr(0, 16); }

// Copies the whole source first, then applies at most one rearrangement: sibling folders are
// merged for the old layout, Paper data files are moved for the new one. On failure the
// destination may be partly filled, so it should be a folder the caller can discard.
Result<void> world_layout_migration(const std::filesystem::path& source, const std::filesystem::path& destination,
                                    std::string_view source_engine, std::string_view target_engine, bool new_layout) {
    // Engine pairs that cannot be converted are refused before anything is copied.
    if (auto refused = world_layout_error(source_engine, target_engine, new_layout); !refused) return refused;
    auto lock = world_in_use_check(source);
    if (!lock) return fail(std::move(lock.error()));
    // The same counters go through the main copy and the sibling merges, so those are counted
    // together.
    CopyCounters counters;
    if (auto copied = copy_world_dir(source, destination, source, counters); !copied) return copied;
    const bool sibling_layout = source_engine == "paper" || source_engine == "spigot";
    if (!new_layout && sibling_layout) {
        if (auto merged = merge_sibling_dimensions(source, destination, counters); !merged) return merged;
    }
    // Between two Paper servers the files already lie where the target expects them, so they are
    // moved just for another target engine.
    if (new_layout && source_engine == "paper" && target_engine != "paper") return move_paper_data_files(destination);
    return {};
}

// Besides checking, this builds the new records and returns them alone; the input list is
// unchanged. With source "world" and target "world-0123456789abcdef", the path
// "world/datapacks/a.zip" becomes "world-0123456789abcdef/datapacks/a.zip". No matching record
// gives an empty list.
Result<std::vector<Extension>> check_owned_datapack_path(const std::vector<Extension>& records,
                                                         std::string_view source_world, std::string_view target_world,
                                                         std::string_view target_engine,
                                                         const std::filesystem::path& server_dir) {
    std::vector<Extension> copies;
    const std::string prefix = std::string(source_world) + "/datapacks/";
    for (const auto& record : records) {
        if (record.kind != "datapack" || !record.world || *record.world != source_world) continue;
        // A datapack record of this world that points elsewhere fails the whole call, since the
        // substr below relies on the prefix being there.
        if (!record.path.starts_with(prefix)) return fail("Invalid owned datapack path.");
        Extension copy = record;
        copy.world = std::string(target_world);
        copy.path = std::string(target_world) + "/datapacks/" + record.path.substr(prefix.size());
        copy.engine = std::string(target_engine);
        // The resolved path is used just as a check; the record keeps the relative text.
        if (auto resolved = resolve_server_path(server_dir, copy.path); !resolved) return fail(std::move(resolved.error()));
        copies.push_back(std::move(copy));
    }
    return copies;
}

// Returns the id of the new world, which is also its folder name under server_dir. Nothing appears
// under that name until the copy and its record are complete.
Result<std::string> copy_world_for_version(const std::filesystem::path& server_dir, const std::filesystem::path& source,
                                           std::string_view source_engine, std::string_view target_engine,
                                           std::string_view name) {
    auto stage = core::unique_stage_path(server_dir);
    if (!stage) return fail(std::move(stage.error()));
    // The world's own version decides its layout, not the server's.
    auto new_layout = world_version_at_least_26(server_dir, source);
    if (!new_layout) return fail(std::move(new_layout.error()));
    if (auto migrated = world_layout_migration(source, stage->path(), source_engine, target_engine, *new_layout); !migrated)
        return fail(std::move(migrated.error()));
    // Read from the stage, so the seed and level name come from the very data that was copied.
    auto metadata = read_world_metadata(stage->path());
    if (!metadata) return fail(std::move(metadata.error()));

    // A source without a record gets one now, after the copying, so this file is not what puts a
    // record into the stage.
    if (!has_metadata(source / world_record_file)) {
        auto config = load_server_config(server_dir);
        if (!config) return fail(std::move(config.error()));
        // The version comes from the server's configuration, while the layout above was decided by
        // the world itself. A seed missing from the level data is passed on as empty text.
        const WorldRecord own = {.id = world_folder_text(source),
                                 .name = record_name_from_nbt(metadata->level_name),
                                 .seed = record_seed_from_nbt(metadata->seed.value_or("")),
                                 .world_type = "minecraft:normal",
                                 .copied = true,
                                 .engine = std::string(source_engine),
                                 .minecraft_version = config->version};
        if (auto written = write_world_records(source / world_record_file, own); !written) return fail(std::move(written.error()));
    }
    const std::string id = new_world_id();
    auto config = load_server_config(server_dir);
    if (!config) return fail(std::move(config.error()));
    const WorldRecord copy = {.id = id,
                              .name = record_name_from_nbt(name),
                              .seed = record_seed_from_nbt(metadata->seed.value_or("")),
                              .world_type = "minecraft:normal",
                              .copied = true,
                              .engine = std::string(target_engine),
                              .minecraft_version = config->version};
    // Written whether or not the source had a record, so the stage ends up with the new id rather
    // than the source's.
    if (auto written = write_world_records(stage->path() / world_record_file, copy); !written)
        return fail(std::move(written.error()));
    // Source, stage and target share the server folder's tree, so a single rename publishes the
    // finished world; a folder already bearing the id is not overwritten.
    if (auto moved = platform::rename_no_replace(stage->path(), server_dir / id); !moved) return fail(std::move(moved.error()));

    if (source.filename().empty()) return fail("Invalid source world ID.");
    auto records = load_extension_records(server_dir);
    if (!records) return fail(std::move(records.error()));
    auto copies = check_owned_datapack_path(*records, world_folder_text(source), id, target_engine, server_dir);
    if (!copies) return fail(std::move(copies.error()));
    if (!copies->empty()) {
        // The list is written back as a whole, so the copies are appended to the existing records
        // instead of being written alone.
        records->insert(records->end(), copies->begin(), copies->end());
        if (auto written = write_extensions_json(server_dir / extensions_file, *records); !written)
            return fail(std::move(written.error()));
    }
    return id;
}

}  // namespace ruvo::server
