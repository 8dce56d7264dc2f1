#pragma once
// The small questions and requests every local-server and hosting command puts to the state.

#include <filesystem>

#include "core/result.hpp"
#include "server/state/local_server_state.hpp"

namespace ruvo::server {

inline constexpr std::string_view server_not_running_text = "The server is not running.";
inline constexpr std::string_view server_already_stopping_text = "The server is already stopping.";

// "RUVO is closing." once the exit has begun; reads the flag without the data lock.
Result<void> ensure_not_closing(const LocalServerState& state);

// True while the phase is "running".
bool is_server_running(LocalServerState& state);

// Queues one graceful stop for the attached process's supervisor and sets "stopping"; refused
// when no process is attached, or a request already waits, or the supervisor is gone.
Result<void> request_server_stop(LocalServerState& state);

// After an operation rewrote ruvo-server.json: takes the new configuration (a failed read is
// dropped) and turns an "error" of an idle server into "stopped".
void reload_server_config(LocalServerState& state, const std::filesystem::path& server_dir);

}  // namespace ruvo::server
