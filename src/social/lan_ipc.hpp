#pragma once
// The local HTTP receiver through which the in-game interface mod reaches the launcher.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/app_handle.hpp"

namespace ruvo::social {

inline constexpr std::uint16_t default_lan_ipc_port = 17474;

// A port as the environment gives it: decimal digits with an optional leading "+", nothing
// else, at most 65535. Nothing for anything else.
std::optional<std::uint16_t> parse_lan_ipc_port(std::string_view text);

// The receiver's port: RUVO_IPC_PORT when set, else VOSMAREL_IPC_PORT; 17474 when neither is
// set or the value is empty. An invalid value gives a warning on standard error and 17474.
std::uint16_t lan_ipc_port();

// Starts the receiver. Its routes (the mod's status, notifications, chat and world imports)
// are not built yet, so nothing is bound and no task started: a port that answers nothing would
// only make the mod believe the launcher listens.
void start_lan_ipc_server(core::AppHandle& app);

}  // namespace ruvo::social
