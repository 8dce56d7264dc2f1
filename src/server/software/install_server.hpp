#pragma once
// The official server installed as the local server, and the install command.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "server/software/local_server_status.hpp"
#include "server/state/local_server_state.hpp"

namespace ruvo::server {

struct ServerInstall {
    std::string version;
    std::filesystem::path server_dir;
    std::string name;
    std::uint16_t memory_mb = 0;
    std::uint16_t port = 0;
};

// Installs into `install.server_dir` (which must not exist) on behalf of the caller's guarded
// operation, reporting in the console; on success the state holds the new configuration.
// Blocking.
Result<void> install_official_server(const ServerInstall& install, LocalServerState& state, std::uint64_t operation_id);

// Command body; blocking.
Result<LocalServerStatus> local_server_install(core::AppHandle& app, LocalServerState& state, std::string name,
                                               std::string version, std::uint16_t memory_mb, bool eula_accepted,
                                               std::optional<bool> owner_whitelisted, std::optional<bool> owner_admin);

}  // namespace ruvo::server
