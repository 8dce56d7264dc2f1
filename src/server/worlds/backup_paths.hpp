#pragma once
// Where backups and the restore's work items lie, and the check of a path inside a backup.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::server {

inline constexpr std::string_view invalid_backup_path_text = "Invalid backup path.";
inline constexpr std::string_view invalid_server_directory_text = "Invalid server directory.";
inline constexpr std::size_t max_backup_path_bytes = 1024;

// Without trailing separators: "servers/local/" would follow a link where "servers/local" does not.
std::filesystem::path server_folder_path(std::filesystem::path dir);

// The folder that holds the server folder; none for a root or a bare name.
std::optional<std::filesystem::path> server_parent(const std::filesystem::path& server_dir);

// A "/"-separated path of a backup joined under `root`. Names may begin with dots (".fabric");
// nothing on the way, nor the root, may be a link.
Result<std::filesystem::path> backup_path(const std::filesystem::path& root, std::string_view relative);

// <parent of the server folder>/backups/<server id>; not created here.
Result<std::filesystem::path> backups_dir(const std::filesystem::path& server_dir);

// <parent>/restore-<server folder name>.json
Result<std::filesystem::path> restore_journal_path(const std::filesystem::path& server_dir);

// "b-" and 32 lower-case hex digits.
std::string new_backup_id();
// 32 lower-case hex digits, fresh each call.
std::string short_token();

}  // namespace ruvo::server
