#pragma once
// The exchange at the end of a version change: the live server's top-level items go into a new
// "version-backup-<version>-<16 hex>" folder and the staged server's items take their places,
// all by renames planned in the journal first (version_journal.hpp), so nothing is copied and a
// failure or crash part-way is undone.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "server/worlds/version_journal.hpp"

namespace ruvo::server::software {

inline constexpr std::string_view version_backup_prefix = "version-backup-";

// `staged_server` lies in a ".ruvo-stage-<64 hex>" folder of `server_dir`; `staged_world` is the
// new world's folder name there. The backup folder's name, or the error (after a rollback when
// anything had moved).
Result<std::string> commit_version_transaction(const std::filesystem::path& server_dir,
                                               const std::filesystem::path& staged_server,
                                               std::string_view staged_world);

}  // namespace ruvo::server::software
