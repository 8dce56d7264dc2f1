#pragma once
// Recovery of a server version change that was cut short. Version changes are not built yet, so
// no journal of ours can exist; one found anyway is a change this version cannot finish, and
// the server must not run on half-moved files.

#include <filesystem>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::server::software {

inline constexpr std::string_view version_journal_file_name = "ruvo-version-transaction.json";
inline constexpr std::string_view version_recovery_unavailable_text =
    "Finishing an interrupted server version change is not available in this version of RUVO.";

// Succeeds when `server_dir` holds no version-change journal; refuses while one is there.
Result<void> recover_version_transaction(const std::filesystem::path& server_dir);

}  // namespace ruvo::server::software
