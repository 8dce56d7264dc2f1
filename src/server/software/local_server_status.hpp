#pragma once
// The snapshot the front end polls, and the two thin commands that read and clear the state.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/app_handle.hpp"
#include "core/json/json.hpp"
#include "core/result.hpp"
#include "server/config/server_config.hpp"
#include "server/state/local_server_state.hpp"

namespace ruvo::server {

struct LocalServerStatus {
    std::string phase;
    std::optional<ServerConfig> installed;
    std::optional<std::string> message;
    std::vector<std::string> logs;  // oldest first
    // An operation holds the server and no process is attached: an install, a version or
    // file change, a start before its spawn.
    bool file_busy = false;
    bool operator==(const LocalServerStatus&) const = default;
};

constexpr auto json_fields(json::For<LocalServerStatus>) {
    return json::record<LocalServerStatus>(
        "LocalServerStatus", json::field("phase", &LocalServerStatus::phase),
        json::field("installed", &LocalServerStatus::installed), json::field("message", &LocalServerStatus::message),
        json::field("logs", &LocalServerStatus::logs), json::field("file_busy", &LocalServerStatus::file_busy));
}

// The state as the front end sees it. While idle it first finishes an interrupted version
// change and re-reads ruvo-server.json, under the data lock; problems show as phase "error".
// Never fails.
LocalServerStatus local_server_state_snapshot(LocalServerState& state, const std::filesystem::path& server_dir);

// Command bodies.
Result<LocalServerStatus> local_server_status(core::AppHandle& app, LocalServerState& state);
void local_server_clear_logs(LocalServerState& state);

}  // namespace ruvo::server
