#pragma once
// The guest proxy: stands in for a friend's LAN world on 127.0.0.1, taking one game client at a
// time and passing its bytes to and from the front end as events.

#include <cstdint>
#include <memory>
#include <string_view>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "relay/host_proxy_control.hpp"

namespace ruvo::relay {

// The preferred port from RUVO_GUEST_PORT, else VOSMAREL_GUEST_PORT; 25565 when neither names
// a port. 0 is no port: a system-chosen one would differ from what the player is told.
std::uint16_t guest_proxy_port();
// The same rule on a value already read.
std::uint16_t guest_proxy_port_from(std::optional<std::string_view> value);

Result<void> start_guest_tcp_proxy(std::shared_ptr<core::AppHandle> app);
Result<void> stop_guest_tcp_proxy(std::shared_ptr<core::AppHandle> app);

void clear_guest_proxy_slots(std::uint64_t generation);
void emit_guest_proxy_stopped(core::AppHandle& app, std::string_view reason);

ProxyControl& guest_proxy_control();

}  // namespace ruvo::relay
