#pragma once
// Recovery of a backup restore that was cut short. Restores are not built yet, so no journal of
// ours can exist; one found anyway belongs to a restore this version cannot finish or undo, and
// the server must not start on a half-restored world.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::server {

inline constexpr std::string_view restore_recovery_unavailable_text =
    "Finishing an interrupted backup restore is not available in this version of RUVO.";

// restore-<server folder name>.json, in the folder that holds the server folder.
std::filesystem::path restore_journal_path(const std::filesystem::path& server_dir);

// Succeeds at once without a journal; refuses while one is there.
Result<void> recover_restore(const std::filesystem::path& server_dir);

}  // namespace ruvo::server
