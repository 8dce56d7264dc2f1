/*
 * Sweeps up leftovers of interrupted work in three places: the server folder, its parent and the
 * backups folder. Each sweep picks entries by an exact name pattern and file type, and the first
 * two are skipped while a journal is present. Failures are swallowed, so one sweep cannot stop the
 * next.
 */
#include "server/worlds/dead_operation_folders.hpp"

#include <functional>
#include <string_view>
#include <system_error>

#include "core/staging_dir.hpp"
#include "server/worlds/backup_paths.hpp"
#include "server/worlds/file_presence.hpp"
#include "server/worlds/restore_recovery.hpp"
#include "server/worlds/version_journal.hpp"

namespace ruvo::server {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t stage_token_digits = 64;
constexpr std::size_t restore_token_digits = 32;
// Must agree with the token length in new_backup_id, or partial backups would stop matching.
constexpr std::size_t backup_id_digits = 32;

bool is_lower_hex(std::string_view text, std::size_t digits) {
    if (text.size() != digits) return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// `prefix`, exactly `digits` hex digits, then `suffix`.
bool is_item_name(std::string_view name, std::string_view prefix, std::size_t digits, std::string_view suffix) {
    if (!name.starts_with(prefix) || !name.ends_with(suffix) || name.size() < prefix.size() + suffix.size())
        return false;
    // For "b-", 32 digits and ".partial" the name has 42 characters, and 42 - 2 - 8 leaves the 32
    // to test. The size check above keeps this subtraction from wrapping when prefix and suffix
    // would overlap in a short name.
    return is_lower_hex(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()), digits);
}

// Removes each entry of `folder` of the wanted type whose name `matches`; a link is removed as
// a link, never followed.
void remove_matching(const fs::path& folder, fs::file_type type, const std::function<bool(std::string_view)>& matches) {
    std::error_code error;
    fs::directory_iterator listing(folder, error);
    if (error) return;
    for (const fs::directory_iterator end; listing != end; listing.increment(error)) {
        if (error) return;
        const std::string name = listing->path().filename().string();
        // symlink_status reports a link as a link, so an entry that is itself a link matches
        // neither wanted type and stays.
        if (!matches(name) || listing->symlink_status(error).type() != type) continue;
        std::error_code ignored;
        fs::remove_all(listing->path(), ignored);
    }
}

void remove_dead_stages(const fs::path& server_dir) {
    if (software::version_journal_exists(server_dir)) return;
    remove_matching(server_dir, fs::file_type::directory, [](std::string_view name) {
        return is_item_name(name, core::staging_prefix, stage_token_digits, "");
    });
}

void remove_dead_restore_stages(const fs::path& server_dir) {
    const auto parent = server_parent(server_dir);
    auto journal = restore_journal_path(server_dir);
    // Without a parent or a valid journal path there is no way to tell whether a restore is
    // pending, so nothing is removed.
    if (!parent || !journal || has_entry(*journal)) return;
    remove_matching(*parent, fs::file_type::directory, [](std::string_view name) {
        return is_item_name(name, restore_stage_prefix, restore_token_digits, "");
    });
}

void remove_dead_partial_backups(const fs::path& server_dir) {
    auto backups = backups_dir(server_dir);
    if (!backups) return;
    // The suffix keeps finished backups and their manifests out of the match.
    remove_matching(*backups, fs::file_type::regular,
                    [](std::string_view name) { return is_item_name(name, "b-", backup_id_digits, ".partial"); });
}

}  // namespace

void remove_dead_operation_folders(const fs::path& given_server_dir) {
    // Trailing separators go first, so the three sweeps work from one spelling of the folder.
    const fs::path server_dir = server_folder_path(given_server_dir);
    remove_dead_stages(server_dir);
    remove_dead_restore_stages(server_dir);
    remove_dead_partial_backups(server_dir);
}

}  // namespace ruvo::server
