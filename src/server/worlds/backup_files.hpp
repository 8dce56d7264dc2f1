#pragma once
// The walk that chooses what a backup holds: every regular file of the server folder except
// logs, crash reports, lock files and the launcher's own temporary items.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace ruvo::server {

inline constexpr std::size_t max_backup_files = 100000;
inline constexpr std::size_t max_backup_depth = 48;
inline constexpr std::uint64_t max_backup_bytes = 8589934592;

struct BackupFile {
    std::string path;  // relative to the server folder, "/" separators
    std::uint64_t bytes = 0;
};

// Appends the files below `folder` (a folder inside `root`, or the root) to `files`; the file
// limit counts the whole list, so the recursion shares it. Links refuse the whole backup.
Result<void> collect_backup_files(const std::filesystem::path& root, const std::filesystem::path& folder,
                                  std::vector<BackupFile>& files);

// Sorted by the UTF-8 bytes of the paths; the total of the sizes, refused above 8 GiB.
Result<std::uint64_t> sort_and_total(std::vector<BackupFile>& files);

}  // namespace ruvo::server
