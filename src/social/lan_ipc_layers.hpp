#pragma once
// The receiver's two layers (who may ask, and the request log with the mod's last contact), its
// fallback and the check of each connection's peer.

#include <cstdint>
#include <string_view>

#include "core/http/headers.hpp"
#include "core/http_server.hpp"

namespace ruvo::social {

// The Host names 127.0.0.1 or localhost with `port`, and no Origin is sent.
bool lan_ipc_host_passes(const core::http::Headers& headers, std::uint16_t port);
// A browser marks its requests with Sec-Fetch-Site; only the user's own typing ("none") and a
// top-level navigation to the Discord redirect come through.
bool lan_ipc_fetch_passes(const core::http::Headers& headers, std::string_view path);

core::http_server::Response lan_ipc_forbidden();
core::http_server::Response lan_ipc_host_guard(core::http_server::Request& request,
                                               const core::http_server::Handler& next);
core::http_server::Response lan_ipc_request_log(core::http_server::Request& request,
                                                const core::http_server::Handler& next);
core::http_server::Response handle_unmatched_request(const core::http_server::Request& request);

// Serves only connections whose peer socket belongs to this process's user.
core::http_server::Admission lan_ipc_peer_admission();
// The owner of the loopback socket at `peer_port` connected to `server_port`, from /proc/net/tcp.
std::optional<unsigned> loopback_peer_uid(std::uint16_t peer_port, std::uint16_t server_port);

}  // namespace ruvo::social
