#pragma once
// Stand-ins for the neighbours the start calls whose subsystems are not merged here yet: each
// succeeds only where nothing of that subsystem can exist, and refuses as not available where
// its files are found, so no server starts on a half-done restore, change or check.

#include <filesystem>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "server/config/server_config.hpp"

namespace ruvo::server::start_seams {

Result<void> recover_restore(const std::filesystem::path& server_dir);
Result<void> verify_server_before_start(const ServerConfig& config, const std::filesystem::path& server_dir);
Result<std::vector<std::string>> startup_game_rule_commands(const std::filesystem::path& server_dir);
Result<void> resolve_extensions_for_version(const std::filesystem::path& server_dir);

}  // namespace ruvo::server::start_seams
