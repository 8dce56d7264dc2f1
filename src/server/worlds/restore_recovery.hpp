#pragma once
// The restore's journal: written before the server folder is swapped for the restored one, and
// read at the next start to put the previous folder back when the swap stopped half-way.

#include <filesystem>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::server {

inline constexpr std::string_view restore_stage_prefix = "restore-stage-";
inline constexpr std::string_view before_restore_prefix = "before-restore-";

// The crash hook's names for the durable steps of the swap and of its recovery.
namespace restore_steps {
inline constexpr std::string_view journal = "restore";
inline constexpr std::string_view stage_verified = "stage-verified";  // before any journal
inline constexpr std::string_view journal_written = "journal-written";
inline constexpr std::string_view server_moved = "server-moved";
inline constexpr std::string_view stage_moved = "stage-moved";
inline constexpr std::string_view journal_removed = "journal-removed";
inline constexpr std::string_view recovery_moved_back = "recovery-moved-back";
inline constexpr std::string_view recovery_checked = "recovery-checked";
inline constexpr std::string_view recovery_journal_removed = "recovery-journal-removed";
}  // namespace restore_steps

// Finishes or undoes an interrupted restore; nothing to do without a journal. Takes no claim:
// run it before the server starts, while no restore runs.
Result<void> recover_restore(const std::filesystem::path& server_dir);

}  // namespace ruvo::server
