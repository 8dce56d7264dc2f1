/*
 * Finds the selected world and settles which world the newly chosen software will run.
 * prepare_world_for_software works out the world's engine and makes a copy when it differs; its
 * result is handed on to update_world_for_software, where an id selects that copy and none stamps
 * the current world's record. The calls belong in that order, because the second takes a missing
 * id to mean that no copy was needed.
 */
#include "server/software/software_worlds.hpp"

#include "server/files/server_paths.hpp"
#include "server/worlds/file_presence.hpp"
#include "server/worlds/layout_migration.hpp"
#include "server/worlds/world_metadata.hpp"
#include "server/worlds/world_record.hpp"
#include "server/worlds/world_select.hpp"
#include "server/worlds/world_software.hpp"

namespace ruvo::server::software {

namespace {

Result<std::filesystem::path> selected_world_dir(const std::filesystem::path& server_dir) {
    auto name = active_world_name(server_dir);
    if (!name) return fail(std::move(name.error()));
    return resolve_server_path(server_dir, *name);
}

}  // namespace

std::string software_copy_name(std::string_view level_name, std::string_view software) {
    // Level name "Home" and software "paper" give "Home (paper copy)"; an empty level name gives
    // "World (paper copy)".
    return std::string(level_name.empty() ? "World" : level_name) + " (" + std::string(software) + " copy)";
}

Result<std::optional<std::string>> prepare_world_for_software(const std::filesystem::path& server_dir,
                                                              std::string_view software) {
    auto world = selected_world_dir(server_dir);
    if (!world) return fail(std::move(world.error()));
    if (!has_metadata(*world / "level.dat")) return std::optional<std::string>{};
    auto engine = world_engine(server_dir, *world);
    if (!engine) return fail(std::move(engine.error()));
    // The engines match, so the world is used as it is and the later stamp falls on the world
    // itself.
    if (*engine == software) return std::optional<std::string>{};
    auto metadata = read_world_metadata(*world);
    if (!metadata) return fail(std::move(metadata.error()));
    auto copy = copy_world_for_version(server_dir, *world, *engine, software,
                                       software_copy_name(metadata->level_name, software));
    if (!copy) return fail(std::move(copy.error()));
    return std::optional<std::string>(std::move(*copy));
}

Result<void> update_world_for_software(const std::filesystem::path& server_dir, const std::optional<std::string>& world_id,
                                       std::string_view software) {
    if (world_id) return world_properties(server_dir, *world_id);
    auto world = selected_world_dir(server_dir);
    if (!world) return fail(std::move(world.error()));
    auto record = read_world_record(*world);
    if (!record) return fail(std::move(record.error()));
    // A world without a record is a success, and none is created for it here.
    if (!*record) return {};
    (*record)->engine = std::string(software);
    return write_world_records(*world / world_record_file, **record);
}

}  // namespace ruvo::server::software
