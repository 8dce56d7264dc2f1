/*
 * Exports one world as a new ZIP. The world is first laid out afresh in a staging folder, in the
 * layout chosen from its engine and version, and the archive is then packed from that folder, not
 * from the world itself. Packing keeps running totals and stops at the first file past a limit; a
 * failed archive is deleted.
 */
#include "server/worlds/world_export.hpp"

#include <system_error>

#include "core/paths.hpp"
#include "core/staging_dir.hpp"
#include "core/zip/writer.hpp"
#include "server/files/server_paths.hpp"
#include "server/worlds/layout_migration.hpp"
#include "server/worlds/world_copy.hpp"
#include "server/worlds/world_metadata.hpp"
#include "server/worlds/world_software.hpp"

namespace ruvo::server {

namespace {

// Running totals for one archive, updated by the walk's visitor.
struct ExportTotals {
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
};

Result<void> add_world_to_zip(core::zip::Writer& writer, const std::filesystem::path& root,
                              const core::zip::EntryOptions& options) {
    ExportTotals totals;
    return walk_world_content(root, root, "Cannot export a linked world file.",
                              [&](const WorldContentEntry& found) -> Result<void> {
        // Success without adding anything lets the walk go on into folders, and leaves out entries
        // that are neither folders nor regular files.
        if (found.type != std::filesystem::file_type::regular) return {};
        ++totals.files;
        std::error_code error;
        const auto size = found.entry.file_size(error);
        if (error) return os_error(error.value());
        totals.bytes += size;
        // Totals include the current file before it is added, and the limits are inclusive: file
        // 100000 is still packed, file 100001 fails.
        if (totals.files > world_export_file_limit || totals.bytes > world_copy_byte_limit)
            return fail("World export exceeds its limits.");
        return writer.add_file(found.relative, found.entry.path(), options);
    });
}

}  // namespace

Result<void> write_world_zip(const std::filesystem::path& root, const std::filesystem::path& destination) {
    auto writer = core::zip::Writer::create(destination, core::zip::CreateMode::new_only);
    if (!writer) return fail(std::string(export_exists_text));
    const core::zip::EntryOptions options{
        .method = core::zip::Method::deflate,
        .modified = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now())};
    auto written = add_world_to_zip(*writer, root, options);
    // The archive is finished only if every file went in; otherwise the first error is kept and
    // returned.
    if (written) written = writer->finish();
    if (!written) {
        std::error_code ignored;
        // Creation demanded a new file, so what is removed here is this call's own partial
        // archive. A failed removal does not replace the original error.
        std::filesystem::remove(destination, ignored);
    }
    return written;
}

Result<void> export_world_files(const std::filesystem::path& server_dir, std::string_view world_id,
                                const std::filesystem::path& destination) {
    auto world = resolve_server_path(server_dir, world_id);
    if (!world) return fail(std::move(world.error()));
    // The metadata itself is not used; reading it stops the export early for a world whose
    // level.dat is missing or unreadable.
    if (auto metadata = read_world_metadata(*world); !metadata) return fail(std::move(metadata.error()));
    auto stage = core::unique_stage_path(server_dir);
    if (!stage) return fail(std::move(stage.error()));
    auto engine = world_engine(server_dir, *world);
    if (!engine) return fail(std::move(engine.error()));
    // The world's own version, not the server's: a Spigot world last run before 26 still has
    // its Nether and End beside it.
    auto new_layout = world_version_at_least_26(server_dir, *world);
    if (!new_layout) return fail(std::move(new_layout.error()));
    // Spigot's layout is kept only for a Spigot world at 26 or later. An older Spigot world, and a
    // world of any other engine, is exported as vanilla.
    const std::string target = *engine == "spigot" && *new_layout ? "spigot" : "vanilla";
    if (auto migrated = world_layout_migration(*world, stage->path(), *engine, target, *new_layout); !migrated)
        return migrated;
    return write_world_zip(stage->path(), destination);
}

}  // namespace ruvo::server
