/*
 * Builds a new server world, either from typed parameters or from an existing folder or archive.
 * Both ways check their input, fill a staging folder and hand it with a record to one shared
 * finishing step, which moves it under its new id and selects it. An import does more in between:
 * it fits the data layout to the server's engine, reads the metadata and refuses a world newer
 * than the server. Work before the move goes into staging, so an earlier failure leaves nothing
 * under the new id.
 */
#include "server/worlds/world_create.hpp"

#include <system_error>

#include "core/paths.hpp"
#include "core/staging_dir.hpp"
#include "core/text/utf8.hpp"
#include "platform/rename.hpp"
#include "server/config/server_config.hpp"
#include "server/files/server_paths.hpp"
#include "server/worlds/file_presence.hpp"
#include "server/worlds/height_datapack.hpp"
#include "server/worlds/layout_migration.hpp"
#include "server/worlds/server_jar_data.hpp"
#include "server/worlds/world_copy.hpp"
#include "server/worlds/world_metadata.hpp"
#include "server/worlds/world_params.hpp"
#include "server/worlds/world_record.hpp"
#include "server/worlds/world_select.hpp"
#include "server/worlds/world_software.hpp"
#include "server/worlds/world_version_check.hpp"
#include "server/worlds/world_zip_import.hpp"

namespace ruvo::server {

namespace {

// Writes the record into the staging folder, moves it into place and selects it.
Result<std::string> finish_new_world(const std::filesystem::path& server_dir, core::StagingDir& stage, WorldRecord record) {
    // Engine and version are taken from the server's config here, so callers leave both out of the
    // record they pass in.
    auto config = load_server_config(server_dir);
    if (!config) return fail(std::move(config.error()));
    record.engine = config->engine;
    record.minecraft_version = config->version;
    // The record goes in before the move, so the folder appears under its final id with its record
    // already inside.
    if (auto written = write_world_records(stage.path() / world_record_file, record); !written)
        return fail(std::move(written.error()));
    if (auto moved = platform::rename_no_replace(stage.path(), server_dir / record.id); !moved)
        return fail(std::move(moved.error()));
    // Selecting comes last because it points the server at a folder that must already be in place.
    if (auto selected = world_properties(server_dir, record.id); !selected) return fail(std::move(selected.error()));
    return record.id;
}

// Stages a world given as a folder. The source must not be in use and must not contain the server.
Result<void> copy_world_folder(const std::filesystem::path& server_dir, const std::filesystem::path& source,
                               const std::filesystem::path& stage) {
    // The result owns the open lock file until this function returns, so the lock covers the whole
    // copy below. A source without a session.lock gives an empty optional and the copy goes ahead.
    auto lock = world_in_use_check(source);
    if (!lock) return fail(std::move(lock.error()));
    std::error_code error;
    // Links and dot segments are resolved in both paths first, because the comparison below works
    // on path text alone.
    const auto canonical_source = std::filesystem::canonical(source, error);
    if (error) return os_error(error.value());
    const auto canonical_server = std::filesystem::canonical(server_dir, error);
    if (error) return os_error(error.value());
    // The server's path as seen from the source. For server /srv/mc, the source /srv gives "mc"
    // and /srv/mc itself gives ".", both refused since the copy would take in the server;
    // /srv/mc/old gives ".." and passes.
    const auto inside = canonical_server.lexically_relative(canonical_source);
    if (!inside.empty() && *inside.begin() != "..")
        return fail("Choose a world folder, not the server or one of its parent directories.");
    CopyCounters counters;
    return copy_world_dir(canonical_source, stage, canonical_source, counters);
}

// Decides by engine what happens to a staged world that keeps its data files in Paper's folder.
// Paper keeps them there, Spigot gets the verdict of world_layout_error, and other engines have
// the files moved to data/minecraft. Without game_rules.dat in Paper's folder the stage is left as
// it is.
Result<void> adopt_paper_data_layout(const std::filesystem::path& server_dir, const std::filesystem::path& stage) {
    if (!has_entry(stage / paper_data_folder / "game_rules.dat")) return {};
    auto config = load_server_config(server_dir);
    if (!config) return fail(std::move(config.error()));
    if (config->engine == "paper") return {};
    if (config->engine == "spigot") {
        auto flag = server_version_at_least_26(server_dir);
        if (!flag) return fail(std::move(flag.error()));
        return world_layout_error("paper", "spigot", *flag);
    }
    // Files that are absent are skipped, so a world holding just some of them still converts. Both
    // ends go through resolve_server_path, with the stage as the base folder.
    for (const auto file : paper_data_files) {
        auto from = resolve_server_path(stage, std::string(paper_data_folder) + "/" + std::string(file));
        if (!from) return fail(std::move(from.error()));
        if (!has_entry(*from)) continue;
        auto to = resolve_server_path(stage, "data/minecraft/" + std::string(file));
        if (!to) return fail(std::move(to.error()));
        std::error_code error;
        std::filesystem::create_directories(to->parent_path(), error);
        if (error) return os_error(error.value());
        std::filesystem::rename(*from, *to, error);
        if (error) return os_error(error.value());
    }
    return {};
}

// Compares data versions only when both are known, so a world or server without one passes. Equal
// versions pass too: a world at 4000 is refused by a server at 3900 but accepted by one at 4000.
Result<void> check_not_newer(const std::filesystem::path& server_dir, const WorldMetadata& metadata) {
    auto version = server_version_json(server_dir);
    if (!version) return fail(std::move(version.error()));
    const auto world_version = server_world_version(*version);
    if (world_version && metadata.data_version && *world_version < *metadata.data_version)
        return fail("This world was saved by a newer Minecraft version. Downgrading it could corrupt it.");
    return {};
}

}  // namespace

Result<std::string> create_world_files(const std::filesystem::path& server_dir, std::string_view name,
                                       std::string_view seed, std::string_view world_type, std::int32_t min_y,
                                       std::int32_t height) {
    // Validation runs before a staging folder is requested, so bad parameters cost no file work.
    if (auto valid = validate_world_params(name, seed, world_type, min_y, height); !valid) return fail(std::move(valid.error()));
    auto stage = core::unique_stage_path(server_dir);
    if (!stage) return fail(std::move(stage.error()));
    if (auto pack = write_world_height_datapack(server_dir, stage->path(), min_y, height); !pack)
        return fail(std::move(pack.error()));
    // Name and seed are stored trimmed, while the type and build range go in exactly as validated.
    // With copied set to false, the world list will show this range.
    return finish_new_world(server_dir, *stage,
                            {.id = new_world_id(),
                             .name = std::string(core::trim_white_space(name)),
                             .seed = std::string(core::trim_white_space(seed)),
                             .world_type = std::string(world_type),
                             .min_y = min_y,
                             .height = height,
                             .copied = false});
}

Result<std::string> import_world_files(const std::filesystem::path& server_dir, const std::filesystem::path& source,
                                       std::string_view name) {
    // Only the name comes from the caller; the empty seed, normal type and range of -64 with
    // height 384 are fixed values that let the shared validator be used for it.
    if (auto valid = validate_world_params(name, "", "minecraft:normal", -64, 384); !valid) return fail(std::move(valid.error()));
    // Checked before is_directory, which follows links and would accept a link to a folder.
    auto linked = core::is_reparse_point(source);
    if (!linked) return fail(std::move(linked.error()));
    if (*linked) return fail("Choose a real world folder or archive.");
    auto stage = core::unique_stage_path(server_dir);
    if (!stage) return fail(std::move(stage.error()));
    std::error_code error;
    // Anything that is not a directory, including a path whose status cannot be read, goes to the
    // archive import, which then has to accept or refuse it.
    auto staged = std::filesystem::is_directory(source, error) ? copy_world_folder(server_dir, source, stage->path())
                                                               : import_world_zip(source, stage->path());
    if (!staged) return fail(std::move(staged.error()));
    if (auto layout = adopt_paper_data_layout(server_dir, stage->path()); !layout) return fail(std::move(layout.error()));
    // Read from the staged copy rather than the source, so the version check and the seed describe
    // the data that will be moved into place.
    auto metadata = read_world_metadata(stage->path());
    if (!metadata) return fail(std::move(metadata.error()));
    if (auto newer = check_not_newer(server_dir, *metadata); !newer) return fail(std::move(newer.error()));
    // The seed comes from the world's own NBT: held to the rules a typed seed follows.
    return finish_new_world(server_dir, *stage,
                            {.id = new_world_id(),
                             .name = std::string(core::trim_white_space(name)),
                             .seed = record_seed_from_nbt(metadata->seed.value_or("")),
                             .world_type = "minecraft:normal",
                             .copied = true});
}

}  // namespace ruvo::server
