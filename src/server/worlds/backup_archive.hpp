#pragma once
// Writing one backup of the server folder: the archive "{id}.zip" (published only once it is
// complete and on disk) and then its manifest "{id}.json" in the backups folder.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "server/state/local_server_state.hpp"
#include "server/worlds/backup_files.hpp"
#include "server/worlds/backup_records.hpp"

namespace ruvo::server {

inline constexpr std::size_t max_label_chars = 80;
inline constexpr std::size_t backup_chunk_bytes = 65536;
inline constexpr std::string_view files_changed_text = "Server files changed during backup.";

struct ArchiveTarget {
    std::filesystem::path partial;
    std::filesystem::path archive;
    std::filesystem::path backups;
    std::string server_id;
};

// One backup under a claim on the server files, taken here and let go when it ends.
Result<Backup> create_backup(LocalServerState& state, const std::filesystem::path& server_dir, std::string_view label);

// The caller already holds the claim on the server files.
Result<Backup> backup_server(const std::filesystem::path& server_dir, std::string_view label);

Result<Backup> write_backup_archive(const std::vector<BackupFile>& files, const std::filesystem::path& server_dir,
                                    const ArchiveTarget& target, const Backup& backup);

// Test kill point (core/crash_hook.hpp): each archived file, while "{id}.partial" is written.
namespace backup_steps {
inline constexpr std::string_view journal = "backup";
inline constexpr std::string_view entry_archived = "entry-archived";
}  // namespace backup_steps

// RFC 3339 in UTC with "+00:00" and the fewest of 0, 3, 6 or 9 fractional digits that are exact.
std::string rfc3339_utc(std::chrono::system_clock::time_point time);

}  // namespace ruvo::server
