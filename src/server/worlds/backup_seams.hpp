#pragma once
// Stand-ins until the server's configuration and path layers land on this branch: the few
// fields of ruvo-server.json a backup needs, and the link-refusing join of a relative path.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::server {

struct BackupServerConfig {
    std::string id = "local";
    std::string version;
    std::string engine = "vanilla";
};

Result<BackupServerConfig> load_backup_server_config(const std::filesystem::path& server_dir);

Result<std::filesystem::path> resolve_backup_relative(const std::filesystem::path& base, std::string_view relative);

}  // namespace ruvo::server
