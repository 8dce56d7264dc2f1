/*
 * Undoes a version change cut short, using the list of renames in its journal. Recovery resolves
 * every path, then walks the moves backwards and judges from what is on disk whether each one had
 * happened. The journal is removed last, so a recovery that stops midway can start again: moves
 * already undone are found back in place and passed over.
 */
#include "server/worlds/version_journal.hpp"

#include <cerrno>
#include <system_error>

#include "core/crash_hook.hpp"
#include "core/paths.hpp"
#include "core/staging_dir.hpp"
#include "platform/rename.hpp"
#include "server/files/bounded_read.hpp"
#include "server/files/server_json.hpp"
#include "server/files/server_paths.hpp"
#include "server/worlds/durable_files.hpp"
#include "server/worlds/file_presence.hpp"

namespace ruvo::server::software {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t stage_name_bytes = core::staging_prefix.size() + 64;

bool is_stage_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool all_stage_hex(std::string_view text) {
    for (const char c : text) {
        if (!is_stage_hex_digit(c)) return false;
    }
    return true;
}

struct ResolvedMove {
    fs::path from;
    fs::path to;
};

// Recovery runs this twice for a move: once for the whole plan before anything is touched, and
// again right before the undo, because earlier undo renames have changed the folders since.
Result<ResolvedMove> resolve_move(const fs::path& server_dir, const Move& move) {
    auto from = check_version_staging_path(server_dir, move.from);
    if (!from) return fail(std::move(from.error()));
    auto to = check_version_staging_path(server_dir, move.to);
    if (!to) return fail(std::move(to.error()));
    return ResolvedMove{std::move(*from), std::move(*to)};
}

Result<std::vector<Move>> read_journal(const fs::path& journal) {
    auto bytes = read_server_file_bounded(journal, version_journal_limit);
    if (!bytes) return fail(std::move(bytes.error()));
    auto moves = json::read_text<std::vector<Move>>(*bytes);
    if (!moves) return fail("Version recovery journal is invalid.");
    if (moves->size() > version_journal_move_limit) return fail("Version recovery journal exceeds its limit.");
    return moves;
}

// `undone` counts renames really made, not journal entries: of three moves where only the first
// two had happened, the crash points are "1" and "2".
Result<void> undo_move(const fs::path& server_dir, const Move& move, int& undone) {
    auto paths = resolve_move(server_dir, move);
    if (!paths) return fail(std::move(paths.error()));
    // Source gone and target present means the move took place. If the source is still there the
    // move counts as not done, even when the target exists too, and both are left alone.
    if (!has_entry(paths->from) && has_entry(paths->to)) {
        if (auto back = platform::rename_no_replace(paths->to, paths->from); !back)
            return fail("Could not restore the previous server version: " + back.error());
        // A rename changes two folders. Both are synced here, before the next move and well before
        // the journal is removed.
        sync_folder(paths->to.parent_path());
        sync_folder(paths->from.parent_path());
        core::crash_point(version_steps::recovery, std::to_string(++undone));
    }
    // Reached with the item at neither place, this fails and leaves the journal on disk for a
    // later attempt.
    if (!has_entry(paths->from))
        return fail("Version recovery is incomplete. Keep the version backup and staging folders before retrying.");
    return {};
}

}  // namespace

Result<void> write_version_journal(const fs::path& path, const std::vector<Move>& moves) {
    return write_server_json(path, moves);
}

bool version_journal_exists(const fs::path& server_dir) { return has_entry(server_dir / version_journal_file_name); }

Result<fs::path> check_version_staging_path(const fs::path& server_dir, std::string_view path) {
    const auto slash = path.find('/');
    // A path with no slash, or whose first part is shorter than the staging prefix or starts
    // otherwise, is a plain path of the server folder.
    if (slash == std::string_view::npos || slash < core::staging_prefix.size() || !path.starts_with(core::staging_prefix))
        return resolve_server_path(server_dir, path);
    const std::string_view stage_name = path.substr(0, slash);
    if (stage_name.size() != stage_name_bytes || !all_stage_hex(stage_name.substr(core::staging_prefix.size())))
        return fail("Invalid version staging path.");
    const fs::path stage = server_dir / std::string(stage_name);
    std::error_code error;
    // status() follows links, so a link to a folder passes this test; the reparse point check
    // below is what refuses it.
    if (!fs::is_directory(fs::status(stage, error)) || error)
        return fail("Version staging directory is missing or linked.");
    auto linked = core::is_reparse_point(stage);
    if (!linked) return fail(std::move(linked.error()));
    if (*linked) return fail("Version staging directory is missing or linked.");
    return resolve_server_path(stage, path.substr(slash + 1));
}

Result<void> recover_version_transaction(const fs::path& server_dir) {
    const fs::path journal = server_dir / version_journal_file_name;
    if (!has_metadata(journal)) return {};
    auto moves = read_journal(journal);
    if (!moves) return fail(std::move(moves.error()));
    // Nothing moves until every path of the plan has passed its check.
    for (const auto& move : *moves) {
        if (auto paths = resolve_move(server_dir, move); !paths) return fail(std::move(paths.error()));
    }
    int undone = 0;
    // The order matters when moves share a path. Take server.jar to stage/old.jar, then
    // stage/new.jar to server.jar. Backwards, the new JAR leaves first and the old one takes its
    // place. Forwards, the first move would look undone because server.jar exists, and the second
    // would then leave no server.jar.
    for (auto move = moves->rbegin(); move != moves->rend(); ++move) {
        if (auto back = undo_move(server_dir, *move, undone); !back) return back;
    }
    std::error_code error;
    // remove() returns false without an error when the file is already gone; that case is reported
    // as ENOENT.
    if (!fs::remove(journal, error) || error) return fail(os_error_text(error ? error.value() : ENOENT));
    sync_folder(server_dir);
    return {};
}

}  // namespace ruvo::server::software
