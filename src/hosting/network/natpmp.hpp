#pragma once
// NAT-PMP TCP port mappings on the home router (RFC 6886, opcode 2), and the removal of a
// router mapping of either kind when the direct path ends.

#include <array>
#include <cstdint>
#include <span>
#include <variant>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/udp.hpp>

#include "core/result.hpp"
#include "hosting/network/upnp_mapping.hpp"

namespace ruvo::hosting::network {

inline constexpr std::uint16_t natpmp_router_port = 5351;
inline constexpr std::uint32_t natpmp_least_lifetime = 60;

struct NatPmpMapping {
    boost::asio::ip::address_v4 gateway;
    std::uint16_t external_port = 0;
    std::uint16_t internal_port = 0;

    bool operator==(const NatPmpMapping&) const = default;
};

using RouterMapping = std::variant<UpnpMapping, NatPmpMapping>;

// 10/8, 172.16/12, 192.168/16 and, for routers, 169.254/16.
bool is_private_router_address(boost::asio::ip::address_v4 address);

std::array<std::uint8_t, 12> build_natpmp_request(std::uint16_t internal_port, std::uint16_t suggested_port, std::uint32_t lifetime);

// The mapped external port of an acceptable answer to that request, or nothing.
std::optional<std::uint16_t> check_natpmp_answer(std::span<const std::uint8_t> answer, std::uint16_t internal_port,
                                                 std::uint32_t requested_lifetime);

// The exchange itself with a router at `router` (two attempts of 600 ms); no address check.
boost::asio::awaitable<Result<std::uint16_t>> natpmp_exchange(boost::asio::ip::udp::endpoint router, std::uint16_t internal_port,
                                                              std::uint16_t suggested_port, std::uint32_t lifetime);

// The external port the gateway maps to `internal_port`; lifetime 0 removes the mapping.
boost::asio::awaitable<Result<std::uint16_t>> natpmp_map_port(boost::asio::ip::address_v4 gateway, std::uint16_t internal_port,
                                                              std::uint16_t suggested_port, std::uint32_t lifetime);

// Removes `mapping` from its router; failures are dropped, as the lease ends on its own.
boost::asio::awaitable<void> delete_port_mapping(const RouterMapping& mapping);

}  // namespace ruvo::hosting::network
