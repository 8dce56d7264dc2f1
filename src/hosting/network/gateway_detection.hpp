#pragma once
// The home router's address for NAT-PMP: the default route of the interface that carries this
// PC's local IPv4 address, read from the kernel's IPv4 routing table.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/ip/address_v4.hpp>

#include "core/result.hpp"

namespace ruvo::hosting::network {

inline constexpr std::size_t max_route_table_bytes = 65536;
inline constexpr std::string_view kernel_route_table = "/proc/net/route";

// An interface name with one IPv4 address it carries.
using InterfaceAddress = std::pair<std::string, boost::asio::ip::address_v4>;

// The first default route (destination and mask 0, a gateway other than 0) of an interface
// that carries `local`, in the format of /proc/net/route.
Result<boost::asio::ip::address_v4> find_default_gateway(std::string_view route_table, boost::asio::ip::address_v4 local,
                                                        const std::vector<InterfaceAddress>& interfaces);

// Every IPv4 address of this machine's interfaces; empty when they cannot be listed.
std::vector<InterfaceAddress> local_interface_addresses();

Result<boost::asio::ip::address_v4> detect_default_gateway(boost::asio::ip::address_v4 local,
                                                          const std::filesystem::path& route_table = kernel_route_table);

}  // namespace ruvo::hosting::network
