#pragma once
// The probe from this PC that the public play name leads back to this run's direct listener:
// one authoritative DNS answer from the maker's name server, then a status ping for the probe
// name that must come back with the challenge.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>

#include "core/result.hpp"

namespace ruvo::hosting::network {

inline constexpr std::size_t dns_reply_buffer = 513;
inline constexpr std::size_t max_gateway_reply = 2048;

Result<std::vector<std::uint8_t>> build_dns_query(std::string_view host, std::uint16_t id);

// The single public A record of an authoritative reply to `query`, or nothing.
std::optional<boost::asio::ip::address_v4> check_dns_reply(std::span<const std::uint8_t> query, std::span<const std::uint8_t> reply,
                                                          boost::asio::ip::address_v4 name_server);

// `packet` is the status response without its length prefix.
bool check_gateway_status_reply(std::span<const std::uint8_t> packet, std::string_view challenge);

// The DNS step alone: the address the name server gives for `host`. No name server (the setting
// is unset) is a socket that cannot be connected: "DNS check unavailable.", at once.
boost::asio::awaitable<Result<boost::asio::ip::address_v4>> direct_dns_check(
    std::string_view host, std::optional<boost::asio::ip::udp::endpoint> name_server);

// The gateway step alone, against `gateway`: the status ping for the probe name and `port`.
boost::asio::awaitable<Result<void>> gateway_identity_check(boost::asio::ip::tcp::endpoint gateway, std::string_view challenge,
                                                            std::uint16_t port);

// Both steps under one 5-second limit. `name_server` is the maker's (port 53 outside tests).
boost::asio::awaitable<Result<void>> dns_and_gateway_probe(std::string host, std::string challenge, std::uint16_t port,
                                                           std::optional<boost::asio::ip::udp::endpoint> name_server);

}  // namespace ruvo::hosting::network
