#pragma once
// The server's backups as their manifests describe them, newest first.

#include <filesystem>
#include <vector>

#include "core/result.hpp"
#include "server/worlds/backup_records.hpp"

namespace ruvo::server {

// A missing backups folder is an empty list; a manifest that does not parse is passed over.
Result<std::vector<Backup>> list_backups(const std::filesystem::path& server_dir);

}  // namespace ruvo::server
