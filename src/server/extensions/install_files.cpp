/*
 * Puts staged files into the server directory and brings the record list in line with them. The
 * checks run over all entries while nothing on disk has moved yet. Then each replaced file is
 * parked in the staging folder and the new one renamed into its place, with both steps noted in
 * Moves so that undo can take them back. Checks, preview and moves pick the replaced records
 * through the same predicate, so a change to it affects all of them together.
 */
#include "server/extensions/install_files.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "core/paths.hpp"
#include "platform/rename.hpp"
#include "server/extensions/content_files.hpp"
#include "server/extensions/extension_rules.hpp"
#include "server/files/server_paths.hpp"
#include "server/process/console_log.hpp"

namespace ruvo::server {

namespace {

namespace fs = std::filesystem;

// A record of the same project in another scope does not match, so it stays installed beside the
// new entry.
bool replaces(const NewExtensionFile& entry, const Extension& record, const std::optional<std::string>& world) {
    return record.project_id == entry.record.project_id && same_scope(record.world, world);
}

// An occupied target passes only when one record has both this path and this project. A file that
// belongs to another project's record is refused just like one with no record.
Result<void> check_target_free_or_managed(const fs::path& server_dir, const NewExtensionFile& entry,
                                          const std::vector<Extension>& installed) {
    auto target = resolve_server_path(server_dir, entry.record.path);
    if (!target) return fail(std::move(target.error()));
    if (!core::something_at(*target)) return {};
    for (const auto& record : installed) {
        if (record.path == entry.record.path && record.project_id == entry.record.project_id) return {};
    }
    return fail(std::string(foreign_file_text));
}

// Compares the file on disk with the hash noted in its record, so that edits made by hand are not
// lost to a replacement. One mismatch refuses the whole install before the first move.
Result<void> check_replaced_unchanged(const fs::path& server_dir, const NewExtensionFile& entry,
                                      const std::vector<Extension>& installed, const std::optional<std::string>& world) {
    for (const auto& record : installed) {
        if (!replaces(entry, record, world)) continue;
        auto path = resolve_server_path(server_dir, record.path);
        if (!path) return fail(std::move(path.error()));
        if (!core::something_at(*path)) continue;  // deleted by hand: nothing to keep
        auto hash = hash_content_file(*path);
        if (!hash) return fail(std::move(hash.error()));
        if (*hash != record.hash) return fail(std::string(installed_file_changed_text));
    }
    return {};
}

// Builds the list as it would stand after the install and leaves `installed` untouched. With
// records A and B and new entries for A and C, the result is B, new A, C.
std::vector<Extension> resulting_list(const std::vector<Extension>& installed, const std::vector<NewExtensionFile>& entries,
                                      const std::optional<std::string>& world) {
    std::vector<Extension> result;
    for (const auto& record : installed) {
        const bool replaced = std::ranges::any_of(entries, [&](const auto& entry) { return replaces(entry, record, world); });
        if (!replaced) result.push_back(record);
    }
    for (const auto& entry : entries) result.push_back(entry.record);
    return result;
}

// The error_code overload turns a failed rename into a Result instead of an exception, which would
// skip the undo step.
Result<void> rename_path(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::rename(from, to, error);
    if (error) return fail(os_error_text(error.value()));
    return {};
}

// The moves of phase 3 and what they did, so that a failure can put everything back.
class Moves {
public:
    // Both paths are kept as references, so the caller's objects must outlive this one.
    Moves(const fs::path& server_dir, const fs::path& stage) : server_dir_(server_dir), stage_(stage) {}

    // Parks the file of a replaced record instead of deleting it, since undo needs it. A file that
    // is already gone counts as success and leaves nothing to restore.
    Result<void> move_aside(const Extension& record) {
        auto path = resolve_server_path(server_dir_, record.path);
        if (!path) return fail(std::move(path.error()));
        if (!core::something_at(*path)) return {};
        // The list grows only after a successful rename, so the names run old-0, old-1 and so on
        // without a clash within one install.
        const fs::path old = stage_ / fmt::format("old-{}", moved_aside_.size());
        if (auto moved = rename_path(*path, old); !moved) return moved;
        moved_aside_.push_back({old, *path});
        return {};
    }

    // Expects the replaced files to be aside already, because an old and a new file may share one
    // path.
    Result<void> place(const NewExtensionFile& entry) {
        auto target = resolve_server_path(server_dir_, entry.record.path);
        if (!target) return fail(std::move(target.error()));
        // A bare name has no parent, and a root is its own parent; neither gives a folder to
        // create and a file to put in it.
        if (!target->has_parent_path() || target->parent_path() == *target) return fail(std::string(invalid_content_path_text));
        std::error_code error;
        fs::create_directories(target->parent_path(), error);
        if (error) return fail(os_error_text(error.value()));
        // The earlier check is not enough here, as a file may have appeared at the target since
        // then. The target is noted only after the rename worked, so undo never removes a file
        // that this object did not place.
        if (auto moved = platform::rename_no_replace(stage_ / entry.staged_name, *target); !moved) return moved;
        placed_.push_back(*target);
        return {};
    }

    // New files go first, because one may sit on the path to which an old file must return. Errors
    // are ignored so that one failed step does not keep the others from being tried.
    void undo() noexcept {
        std::error_code ignored;
        for (const auto& target : placed_) fs::remove(target, ignored);
        for (auto it = moved_aside_.rbegin(); it != moved_aside_.rend(); ++it) fs::rename(it->first, it->second, ignored);
    }

private:
    const fs::path& server_dir_;
    const fs::path& stage_;
    std::vector<std::pair<fs::path, fs::path>> moved_aside_;  // staged name, former path
    std::vector<fs::path> placed_;
};

// Finishes one entry before it starts the next, and keeps `installed` in step with the disk. On
// failure it returns at once and leaves the undo to the caller.
Result<void> move_files(Moves& moves, std::vector<Extension>& installed, std::vector<NewExtensionFile>& entries,
                        const std::optional<std::string>& world) {
    for (auto& entry : entries) {
        for (const auto& record : installed) {
            if (!replaces(entry, record, world)) continue;
            if (auto aside = moves.move_aside(record); !aside) return aside;
        }
        if (auto placed = moves.place(entry); !placed) return placed;
        // The erase must come before the move below, since replaces() still reads the project id
        // from `entry.record`.
        std::erase_if(installed, [&](const Extension& record) { return replaces(entry, record, world); });
        installed.push_back(std::move(entry.record));
    }
    return {};
}

}  // namespace

std::string installed_projects_line(std::size_t count) {
    return fmt::format("Installed {} project(s), including required dependencies. Start the server to load them.", count);
}

Result<void> install_extension_file(LocalServerState& state, const fs::path& server_dir,
                                    std::vector<Extension> installed, std::vector<NewExtensionFile> entries,
                                    const std::optional<std::string>& world, const fs::path& stage) {
    for (const auto& entry : entries) {
        if (auto free = check_target_free_or_managed(server_dir, entry, installed); !free) return free;
        if (auto kept = check_replaced_unchanged(server_dir, entry, installed, world); !kept) return kept;
    }
    // Tests the future set rather than the present one: replaced records no longer count and new
    // ones already do.
    if (auto consistent = check_extension_set(resulting_list(installed, entries, world)); !consistent) return consistent;

    const std::size_t count = entries.size();
    Moves moves(server_dir, stage);
    auto moved = move_files(moves, installed, entries, world);
    // A failed store write takes the same undo path as a failed move, so files do not stay in
    // place without their records.
    if (moved) moved = write_extensions_json(server_dir / extensions_file, installed);
    if (!moved) {
        moves.undo();
        return moved;
    }
    log_server_line(state, installed_projects_line(count));
    return {};
}

}  // namespace ruvo::server
