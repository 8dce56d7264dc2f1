#pragma once
// The rename journal of a version change, ruvo-version-transaction.json: the whole plan of
// moves written before the first rename, so that a change cut short anywhere can be undone by
// looking at the disk. Every journal path is server-relative and resolved again each time it is
// used; a path inside the change's staging folder names that folder first.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"
#include "core/result.hpp"

namespace ruvo::server::software {

inline constexpr std::string_view version_journal_file_name = "ruvo-version-transaction.json";
inline constexpr std::uint64_t version_journal_limit = 1048576;
inline constexpr std::size_t version_journal_move_limit = 64;

// One rename: the item at `from` goes to `to`; undoing it moves `to` back to `from`.
struct Move {
    std::string from;
    std::string to;

    bool operator==(const Move&) const = default;
};

constexpr auto json_fields(json::For<Move>) {
    return json::record<Move>("Move", json::field("from", &Move::from), json::field("to", &Move::to));
}

// Test kill points (core/crash_hook.hpp). The commit's step "0" is the journal on disk, "k" the
// k-th move done, and the move count plus one the journal gone; the recovery's step "k" is its
// k-th undo rename.
namespace version_steps {
inline constexpr std::string_view commit = "version-commit";
inline constexpr std::string_view recovery = "version-recovery";
}  // namespace version_steps

Result<void> write_version_journal(const std::filesystem::path& path, const std::vector<Move>& moves);

// A plain path resolves under the server folder; ".ruvo-stage-<64 hex>/rest" resolves `rest`
// under that staging folder, which must be a real folder of the server folder.
Result<std::filesystem::path> check_version_staging_path(const std::filesystem::path& server_dir,
                                                         std::string_view path);

// Undoes whatever the journal still lists, last move first, and removes it. No journal: done.
// Takes no lock: the status poll runs it under the state's mutex.
Result<void> recover_version_transaction(const std::filesystem::path& server_dir);

// Whether the journal's entry is there at all (a dangling link counts).
bool version_journal_exists(const std::filesystem::path& server_dir);

}  // namespace ruvo::server::software
