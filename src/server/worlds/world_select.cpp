/*
 * Points server.properties at a chosen world. select_world_files resolves the folder, checks its
 * version against the server and compares its engine with the configured one. A matching world
 * goes straight to world_properties; a saved world of another engine is copied first and the copy
 * is selected. world_properties edits the loaded properties in memory and writes them once at the
 * end, so an earlier failure leaves the file as it was.
 */
#include "server/worlds/world_select.hpp"

#include <system_error>

#include "server/config/server_config.hpp"
#include "server/files/server_paths.hpp"
#include "server/files/server_properties.hpp"
#include "server/files/server_properties_read.hpp"
#include "server/worlds/file_presence.hpp"
#include "server/worlds/layout_migration.hpp"
#include "server/worlds/world_record.hpp"
#include "server/worlds/world_software.hpp"
#include "server/worlds/world_version_check.hpp"

namespace ruvo::server {

Result<void> world_properties(const std::filesystem::path& server_dir, std::string_view world_name) {
    auto folder = resolve_server_path(server_dir, world_name);
    if (!folder) return fail(std::move(folder.error()));
    std::error_code error;
    if (!std::filesystem::is_directory(*folder, error)) return fail(std::string(choose_existing_world_text));
    // Either file is enough, so a managed world can be selected before it has a level.dat.
    if (!has_metadata(*folder / "level.dat") && !has_metadata(*folder / world_record_file))
        return fail(std::string(choose_existing_world_text));
    auto properties = read_server_properties(server_dir);
    if (!properties) return fail(std::move(properties.error()));
    (*properties)["level-name"] = std::string(world_name);
    if (has_metadata(*folder / world_record_file)) {
        auto record = read_world_record(*folder);
        if (!record) return fail(std::move(record.error()));
        // Without a record, level-seed and level-type keep the values already in the file.
        if (*record) {
            (*properties)["level-seed"] = (*record)->seed;
            (*properties)["level-type"] = (*record)->world_type;
        }
    }
    return write_server_properties(server_dir, *properties);
}

Result<void> select_world_files(const std::filesystem::path& server_dir, std::string_view world_id) {
    auto world = resolve_server_path(server_dir, world_id);
    if (!world) return fail(std::move(world.error()));
    auto config = load_server_config(server_dir);
    if (!config) return fail(std::move(config.error()));
    // This comes before the copy, so a world that the version check refuses is never copied.
    if (auto fits = check_world_version(server_dir, *world); !fits) return fits;
    auto engine = world_engine(server_dir, *world);
    if (!engine) return fail(std::move(engine.error()));
    // Without level.dat there is no saved level to convert, so a differing engine does not matter
    // here.
    if (!has_metadata(*world / "level.dat") || *engine == config->engine) return world_properties(server_dir, world_id);
    auto copy = copy_world_for_version(server_dir, *world, *engine, config->engine, software_copy_name);
    if (!copy) return fail(std::move(copy.error()));
    return world_properties(server_dir, *copy);
}

}  // namespace ruvo::server
