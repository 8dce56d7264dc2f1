#pragma once
// The first phase of a restore: every file of a backup unpacked into the staging folder and
// checked against its manifest entry. The server folder is not touched.

#include <filesystem>
#include <vector>

#include "core/result.hpp"
#include "server/worlds/backup_records.hpp"

namespace ruvo::server {

inline constexpr std::string_view checksum_mismatch_restore_text = "Backup checksum mismatch. Current server is unchanged.";

Result<void> unpack_backup(const std::filesystem::path& archive, const std::vector<Entry>& entries,
                           const std::filesystem::path& stage);

}  // namespace ruvo::server
