#pragma once
// The local HTTP receiver through which the in-game interface mod reaches the launcher.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_handle.hpp"
#include "core/http_server.hpp"

namespace ruvo::social {

inline constexpr std::uint16_t default_lan_ipc_port = 17474;

// A port as the environment gives it: decimal digits with an optional leading "+", nothing
// else, at most 65535. Nothing for anything else.
std::optional<std::uint16_t> parse_lan_ipc_port(std::string_view text);

// The receiver's port: RUVO_IPC_PORT when set (and valid UTF-8), else VOSMAREL_IPC_PORT; 17474
// when neither is. A value that does not parse, empty or 0 included, gives a warning on standard
// error and 17474: with 0 the system would pick a port that the Host check could never name.
std::uint16_t lan_ipc_port();

// What other subsystems lend the receiver; social links neither hosting nor relay, so start-up
// hands these in. A bridge route without its handler answers that the bridge is not running.
struct LanIpcLinks {
    // GET /server/local.
    std::function<core::http_server::Response(const core::http_server::Request&)> server_info_for_mod;
    // POST /server/world-import; the request carries its body-read result.
    std::function<core::http_server::Response(const core::http_server::Request&)> world_import_request;
    // Called by POST /lan with the game's LAN port before the front end hears of it.
    std::function<void(std::uint16_t)> store_host_lan_port;
};

// Sends one log text to the front end as "lan-ipc:log"; a failure to send is ignored.
void lan_ipc_log(core::AppHandle& app, std::string_view text);

// The whole route table with its layers.
core::http_server::Router lan_ipc_router(core::AppHandle& app, LanIpcLinks links);

// Binds 127.0.0.1:`port` and serves the router; on a bind failure logs the two events and gives
// nothing. The ready announcement starts on its own task.
std::unique_ptr<core::http_server::Server> run_lan_ipc_server(core::AppHandle& app, std::uint16_t port,
                                                              LanIpcLinks links);

// Starts the receiver on a task of the runtime and returns at once; it serves until the process
// ends.
void start_lan_ipc_server(core::AppHandle& app, LanIpcLinks links = {});

}  // namespace ruvo::social
