#pragma once
// The server console: the log every local-server operation writes its progress into, and the
// few things a start leaves for the supervisor of its process.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "server/state/local_server_state.hpp"

namespace ruvo::server {

// Characters (Unicode scalar values) a console line keeps.
inline constexpr std::size_t console_line_limit = 4096;

// On behalf of operation `operation_id`: dropped when that is no longer the current operation.
// A line holding both "Done (" and "For help" while starting marks the server ready; the ready
// test sees the whole line, the log keeps its first 4096 characters.
void append_server_log(SharedServerData& data, std::uint64_t operation_id, std::string_view line);

// On behalf of whatever operation is current.
void log_server_line(LocalServerState& state, std::string_view line);

// A start that failed before it began its operation: "error" with `message`, and the line
// "[RUVO] " + message. Changes nothing while another operation holds the server.
void fail_server_start(LocalServerState& state, const std::string& message);

// Run by the supervisor once the process has ended; replaces the one before.
void set_on_exit_hook(LocalServerState& state, std::function<void()> hook);

// Written by the supervisor after the ready line, one per tick.
void set_startup_commands(LocalServerState& state, std::vector<std::string> lines);

}  // namespace ruvo::server
