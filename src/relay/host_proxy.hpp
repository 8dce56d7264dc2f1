#pragma once
// The host proxy: carries one friend's game connection into the world this machine opened to
// LAN. Armed by the front end, it connects to 127.0.0.1 on the LAN port at the friend's first
// bytes and then passes bytes both ways as events.

#include <cstdint>
#include <memory>
#include <optional>

#include "core/app_handle.hpp"
#include "core/json/json.hpp"
#include "core/result.hpp"
#include "relay/host_proxy_control.hpp"

namespace ruvo::relay {

struct HostLanPort {
    std::uint16_t port = 0;
    bool operator==(const HostLanPort&) const = default;
};

constexpr auto json_fields(json::For<HostLanPort>) {
    return json::record<HostLanPort>("HostLanPort", json::field("port", &HostLanPort::port));
}

// The last LAN port the game reported; each report replaces it, nothing clears it.
void store_host_lan_port(std::uint16_t port);
std::optional<HostLanPort> get_host_lan_port();

Result<void> start_host_tcp_proxy(std::shared_ptr<core::AppHandle> app);
Result<void> stop_host_tcp_proxy(std::shared_ptr<core::AppHandle> app);

void clear_host_proxy_slots(std::uint64_t generation);
void emit_host_proxy_stopped(core::AppHandle& app, std::string_view reason);

// The process's one host proxy control state.
ProxyControl& host_proxy_control();

}  // namespace ruvo::relay
