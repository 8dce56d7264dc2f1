#pragma once
// A temporary TCP port mapping on the home router by UPnP: one SSDP search, the description of
// each private answerer, its WAN connection service and a random free external port.

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/udp.hpp>

#include "core/result.hpp"

namespace ruvo::hosting::network {

struct UpnpMapping {
    std::string control_url;
    std::string service_type;
    boost::asio::ip::address_v4 local_ipv4;
    std::uint16_t external_port = 0;
    std::uint16_t internal_port = 0;

    bool operator==(const UpnpMapping&) const = default;
};

// Where the search goes and whom to believe. Only tests point it at a loopback router.
struct UpnpDiscovery {
    boost::asio::ip::udp::endpoint search_to{boost::asio::ip::make_address_v4("239.255.255.250"), 1900};
    bool loopback_routers = false;
};

inline constexpr std::size_t max_ssdp_answers = 8;
inline constexpr std::size_t max_description_tags = 4096;
inline constexpr std::uint16_t upnp_lease_seconds = 120;

std::string ssdp_search_text();

// The value of the first LOCATION header line (name in any case), trimmed.
std::optional<std::string> ssdp_location(std::string_view answer);

// 49152 + (the first four hex digits of `token` mod 16000).
std::uint16_t upnp_port_from_token(std::string_view token);

boost::asio::awaitable<Result<UpnpMapping>> upnp_discover_and_map(boost::asio::ip::address_v4 local_ipv4, std::uint16_t internal_port,
                                                                  std::stop_token cancel = {}, UpnpDiscovery discovery = {});

// AddPortMapping again for the same port, which extends the lease.
boost::asio::awaitable<Result<void>> upnp_renew_mapping(const UpnpMapping& mapping, std::stop_token cancel = {});

}  // namespace ruvo::hosting::network
