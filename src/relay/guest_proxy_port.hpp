#pragma once
// The port on 127.0.0.1 at which the game joins a friend's world through the guest proxy.

#include <atomic>
#include <cstdint>

namespace ruvo::relay {

inline constexpr std::uint16_t default_guest_port = 25565;

// The port of the guest proxy's last successful bind, default_guest_port before the first one;
// stopping the proxy leaves it. Read without a lock.
extern std::atomic<std::uint16_t> guest_proxy_bound_port;

}  // namespace ruvo::relay
