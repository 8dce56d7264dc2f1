/*
 * Replaces a server folder with the contents of one of its backups. The backup is matched to the
 * server by its manifest, unpacked into a fresh stage folder beside the server and checked there;
 * the current server is then backed up, and two renames swap the folders. A journal is written
 * before the first rename and removed after the second, so an interruption in between can be
 * resolved by `recover_restore`. The order matters: failures before the swap leave the server
 * folder in place and discard the stage.
 */
#include "server/worlds/restore_backup.hpp"

#include <sys/stat.h>

#include <system_error>

#include "core/crash_hook.hpp"
#include "core/names.hpp"
#include "core/text/utf8.hpp"
#include "platform/rename.hpp"
#include "server/files/bounded_read.hpp"
#include "server/worlds/backup_archive.hpp"
#include "server/worlds/backup_files.hpp"
#include "server/worlds/backup_paths.hpp"
#include "server/worlds/dead_operation_folders.hpp"
#include "server/config/server_config.hpp"
#include "server/software/server_paths.hpp"
#include "server/state/operation_guard.hpp"
#include "server/state/server_control.hpp"
#include "server/worlds/durable_files.hpp"
#include "server/worlds/restore_recovery.hpp"
#include "server/worlds/restore_unpack.hpp"

namespace ruvo::server {

namespace fs = std::filesystem;

namespace {

// Ties a backup to this server before anything is unpacked: the manifest must carry the id it was
// asked for and the id in the server's own configuration. A manifest copied under another file
// name, or taken from another server, is refused.
Result<Manifest> read_owned_manifest(const fs::path& backups, std::string_view backup_id, std::string_view server_id) {
    auto path = resolve_server_path(backups, std::string(backup_id) + ".json");
    if (!path) return fail(std::move(path.error()));
    auto bytes = read_server_file_bounded(*path, manifest_size_limit);
    if (!bytes) return fail(std::move(bytes.error()));
    auto manifest = read_backup_manifest(*bytes);
    if (!manifest) return fail("Invalid backup manifest.");
    if (manifest->version != 1 || manifest->server_id != server_id || manifest->backup.id != backup_id ||
        manifest->entries.size() > max_backup_files)
        return fail("Backup does not belong to this server.");
    return manifest;
}

// Phase 1: the server folder is not touched.
Result<void> unpack_and_verify(const RestorePlan& plan) {
    auto archive = resolve_server_path(plan.backups, plan.backup_id + ".zip");
    if (!archive) return fail(std::move(archive.error()));
    if (auto ok = unpack_backup(*archive, plan.entries, plan.stage); !ok) return ok;
    // Loading the configuration from the stage shows that the unpacked copy is a readable server,
    // and its id must match before it may take the server's place.
    auto staged = load_server_config(plan.stage);
    if (!staged) return fail(std::move(staged.error()));
    if (staged->id != plan.server_id) return fail("Restored server identity mismatch.");
    return {};
}

// Phase 3: the only moment the server folder is absent lies between the two renames.
Result<void> swap_in(const RestorePlan& plan) {
    const std::string previous_name = std::string(before_restore_prefix) + short_token();
    auto previous = resolve_server_path(plan.parent, previous_name);
    if (!previous) return fail(std::move(previous.error()));
    if (!core::is_valid_utf8(previous->filename().native())) return fail("Invalid recovery path.");
    auto journal_path = restore_journal_path(plan.server_dir);
    if (!journal_path) return fail(std::move(journal_path.error()));
    // The journal has to exist before the first rename. Without it, a stop between the two renames
    // would leave no server folder and no record of where the old one went.
    if (auto ok = write_restore_journal(*journal_path, Journal{.stage = plan.stage_name, .previous = previous_name}); !ok)
        return ok;
    core::crash_point(restore_steps::journal, restore_steps::journal_written);
    if (auto moved = platform::rename_no_replace(plan.server_dir, *previous); !moved) return moved;
    sync_folder(plan.parent);
    core::crash_point(restore_steps::journal, restore_steps::server_moved);
    // If the stage cannot move in, the old folder is put back and the first error is the one
    // reported. The journal stays on this path, so if moving back fails as well, `recover_restore`
    // can still find the old folder by its name.
    if (auto moved = platform::rename_no_replace(plan.stage, plan.server_dir); !moved) {
        (void)platform::rename_no_replace(*previous, plan.server_dir);
        sync_folder(plan.parent);
        return moved;
    }
    sync_folder(plan.parent);
    core::crash_point(restore_steps::journal, restore_steps::stage_moved);
    // From here the restored server is in place, so failing to remove the journal does not fail
    // the restore. A leftover journal is harmless to the result: recovery finds a server folder,
    // checks its configuration and deletes the journal.
    if (auto again = restore_journal_path(plan.server_dir); again) {
        std::error_code ignored;
        fs::remove(*again, ignored);
        sync_folder(plan.parent);
    }
    core::crash_point(restore_steps::journal, restore_steps::journal_removed);
    return {};
}

// A stage that never reached the swap holds nothing anyone reads again; it would only fill
// the disk with a copy of the server per failed attempt.
void remove_unused_stage(const fs::path& stage) {
    std::error_code ignored;
    fs::remove_all(stage, ignored);
}

}  // namespace

// The stage is deleted only when checking it or backing up the current server fails. Once
// `swap_in` has begun, the journal may name the stage, so it is left alone.
Result<void> apply_restore(const RestorePlan& plan) {
    auto verified = unpack_and_verify(plan);
    if (verified) {
        core::crash_point(restore_steps::journal, restore_steps::stage_verified);
        // A failed backup stops the restore, so the swap does not start without a fresh copy of
        // the current server.
        if (auto kept = backup_server(plan.server_dir, "Before restore"); !kept) verified = fail(std::move(kept.error()));
    }
    if (!verified) {
        remove_unused_stage(plan.stage);
        return verified;
    }
    return swap_in(plan);
}

Result<void> restore_backup_claimed(const fs::path& given_server_dir, std::string_view backup_id) {
    const fs::path server_dir = server_folder_path(given_server_dir);
    // The id becomes part of the file names `<id>.json` and `<id>.zip`, so it is validated before
    // any path is built from it.
    if (auto ok = core::validate_server_file_name(backup_id); !ok) return fail("Invalid server file or folder name.");
    auto config = load_server_config(server_dir);
    if (!config) return fail(std::move(config.error()));
    auto backups = backups_dir(server_dir);
    if (!backups) return fail(std::move(backups.error()));
    auto manifest = read_owned_manifest(*backups, backup_id, config->id);
    if (!manifest) return fail(std::move(manifest.error()));
    const std::string stage_name = std::string(restore_stage_prefix) + short_token();
    const auto parent = server_parent(server_dir);
    if (!parent) return fail(std::string(invalid_server_directory_text));
    auto stage = resolve_server_path(*parent, stage_name);
    if (!stage) return fail(std::move(stage.error()));
    // The stage sits in the server's parent folder so that it can later be renamed into place.
    // `mkdir` fails on a name that already exists, so the stage starts out new and empty.
    if (::mkdir(stage->c_str(), 0755) != 0) return os_error();
    const RestorePlan plan{
        .backups = *backups,
        .backup_id = std::string(backup_id),
        .entries = std::move(manifest->entries),
        .stage = *stage,
        .stage_name = stage_name,
        .server_id = config->id,
        .server_dir = server_dir,
        .parent = *parent,
    };
    return apply_restore(plan);
}

Result<void> restore_backup(LocalServerState& state, const fs::path& server_dir, std::string_view backup_id) {
    // `claim` stays in scope until the function returns, covering recovery, the restore and the
    // reload.
    auto claim = ensure_server_stopped(state);
    if (!claim) return fail(std::move(claim.error()));
    // An interrupted restore is finished first where it can be; one whose journal cannot be
    // trusted must not lock the owner out: this restore writes a journal of its own over it.
    (void)recover_restore(server_dir);
    remove_dead_operation_folders(server_dir);
    auto restored = restore_backup_claimed(server_dir, backup_id);
    // Only a successful restore changes the configuration held in memory.
    if (restored) reload_server_config(state, server_dir);
    return restored;
}

}  // namespace ruvo::server
