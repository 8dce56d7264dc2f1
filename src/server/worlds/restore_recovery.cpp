/*
 * Resolves a restore that stopped part-way, using the journal left beside the server. The
 * journal's names are checked first, then a missing server folder is replaced by the previous one,
 * and the journal is deleted only once the folder in place has a loadable configuration. Any
 * earlier failure keeps the journal, so recovery can be run again.
 */
#include "server/worlds/restore_recovery.hpp"

#include <cerrno>
#include <system_error>

#include "core/crash_hook.hpp"
#include "core/paths.hpp"
#include "platform/rename.hpp"
#include "server/config/server_config.hpp"
#include "server/files/bounded_read.hpp"
#include "server/files/server_paths.hpp"
#include "server/worlds/backup_paths.hpp"
#include "server/worlds/backup_records.hpp"
#include "server/worlds/durable_files.hpp"

namespace ruvo::server {

namespace fs = std::filesystem;

namespace {

// The server folder is missing only between the swap's two renames: the previous one goes back.
Result<void> move_previous_back(const fs::path& previous, const fs::path& server_dir) {
    std::error_code ec;
    // `symlink_status` does not follow links, so a link to a folder is refused just like a missing
    // one.
    if (fs::symlink_status(previous, ec).type() != fs::file_type::directory)
        return fail("The interrupted restore needs review. Previous data was not found.");
    if (auto moved = platform::rename_no_replace(previous, server_dir); !moved) return moved;
    sync_folder(server_dir.parent_path());
    core::crash_point(restore_steps::journal, restore_steps::recovery_moved_back);
    return {};
}

}  // namespace

Result<void> recover_restore(const fs::path& given_server_dir) {
    const fs::path server_dir = server_folder_path(given_server_dir);
    auto journal_path = restore_journal_path(server_dir);
    if (!journal_path) return fail(std::move(journal_path.error()));
    if (!core::something_at(*journal_path)) return {};
    auto bytes = read_server_file_bounded(*journal_path, journal_size_limit);
    if (!bytes) return fail(std::move(bytes.error()));
    auto journal = read_restore_journal(*bytes);
    if (!journal) return fail("Invalid restore recovery journal.");
    if (!journal->stage.starts_with(restore_stage_prefix) || !journal->previous.starts_with(before_restore_prefix))
        return fail("Invalid restore recovery paths.");
    const auto parent = server_parent(server_dir);
    if (!parent) return fail(std::string(invalid_server_directory_text));
    // The stage path is resolved only to reject a bad name; recovery neither moves nor deletes the
    // stage.
    if (auto stage = resolve_server_path(*parent, journal->stage); !stage) return fail(std::move(stage.error()));
    auto previous = resolve_server_path(*parent, journal->previous);
    if (!previous) return fail(std::move(previous.error()));
    // A stop after the first rename leaves no server folder, so the previous one returns. A stop
    // before it finds the old server still here, and a stop after the second rename finds the
    // restored one; both are kept as they are.
    if (!core::something_at(server_dir)) {
        if (auto moved = move_previous_back(*previous, server_dir); !moved) return moved;
    }
    auto linked = core::is_reparse_point(server_dir);
    if (!linked) return fail(std::move(linked.error()));
    if (*linked) return fail("Linked restore directory is not allowed.");
    if (auto config = load_server_config(server_dir); !config) return fail(std::move(config.error()));
    core::crash_point(restore_steps::journal, restore_steps::recovery_checked);
    std::error_code ec;
    // `remove` returns false without an error when the file is already gone, which is reported as
    // ENOENT.
    if (!fs::remove(*journal_path, ec) || ec) return fail(os_error_text(ec ? ec.value() : ENOENT));
    sync_folder(*parent);
    core::crash_point(restore_steps::journal, restore_steps::recovery_journal_removed);
    return {};
}

}  // namespace ruvo::server
