/*
 * Pairs the names of the LAN proxy commands with the functions that run them, as one compile-time
 * tuple. A handler's signature is taken from its function pointer, so changing it changes the
 * entry.
 */
#pragma once
// The LAN-world proxies' commands.

#include <tuple>

#include "core/command_body.hpp"
#include "relay/guest_proxy_tcp.hpp"
#include "relay/host_proxy.hpp"

namespace ruvo::relay {

inline constexpr auto command_bodies = std::tuple{
    core::command_body("get_host_lan_port", &get_host_lan_port),
    core::command_body("start_host_tcp_proxy", &start_host_tcp_proxy),
    core::command_body("stop_host_tcp_proxy", &stop_host_tcp_proxy),
    core::command_body("start_guest_tcp_proxy", &start_guest_tcp_proxy),
    core::command_body("stop_guest_tcp_proxy", &stop_guest_tcp_proxy)};

}  // namespace ruvo::relay
