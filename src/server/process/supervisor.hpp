#pragma once
// The watched server process: spawned with its streams piped, its output read into the
// console, console commands and the graceful stop carried to its input, forced down when a stop
// takes too long, and its end written into the state. All of it runs as tasks of the runtime;
// no thread waits for the process.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/result.hpp"
#include "platform/process.hpp"
#include "server/state/local_server_state.hpp"

namespace ruvo::server {

inline constexpr std::string_view attach_line =
    "Starting local Minecraft server. The first start generates a new world\u2026";

// The supervisor's clocks and room; tests shorten them.
struct SupervisorLimits {
    std::chrono::milliseconds tick{200};
    std::chrono::milliseconds write_limit{2000};
    std::chrono::seconds stop_limit{30};       // from the stop's beginning to the forced end
    std::chrono::seconds startup_limit{180};   // from the attach to a graceful stop
    std::chrono::milliseconds reader_grace{2000};  // for the output after the end
    std::size_t console_room = 32;
};

// Spawns `command` for operation `operation_id` and starts its supervisor. The console is
// emptied and begins with the attach line. When the application began closing meanwhile, the
// child is killed at once and the attach fails with "RUVO is closing.", since the exit's one
// stop request could not have reached it.
Result<void> attach_server_process_io(LocalServerState& state, const platform::Command& command,
                                      std::uint64_t operation_id, const SupervisorLimits& limits = {});

}  // namespace ruvo::server
