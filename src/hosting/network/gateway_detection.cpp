/*
 * Finds the router by matching rows of the kernel's route table against the addresses the
 * machine's interfaces carry. detect_default_gateway reads the table with a size cap, lists the
 * interfaces and hands both to find_default_gateway, which does no I/O and so gives the same
 * answer for the same input. Rows that do not parse are skipped, and failure is reported only when
 * no row fits.
 */
#include "hosting/network/gateway_detection.hpp"

#include <charconv>
#include <cstdint>
#include <fstream>
#include <optional>

#include <ifaddrs.h>
#include <netinet/in.h>

namespace ruvo::hosting::network {
namespace {

using boost::asio::ip::address_v4;

// The kernel prints each address as the hexadecimal of its in-memory (network order) word
// read on this little-endian host: 0100A8C0 is 192.168.0.1.
std::optional<address_v4> route_address(std::string_view field) {
    // from_chars would also take a shorter number, so the length is checked first; the end check
    // below then refuses a field such as 0100A8G0, where parsing stops early.
    if (field.size() != 8) return std::nullopt;
    std::uint32_t word = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), word, 16);
    if (error != std::errc{} || end != field.data() + field.size()) return std::nullopt;
    // The lowest byte is the first octet: 0x0100A8C0 gives C0, A8, 00, 01, which is 192, 168, 0,
    // 1.
    return address_v4(address_v4::bytes_type{static_cast<unsigned char>(word & 0xff), static_cast<unsigned char>((word >> 8) & 0xff),
                                             static_cast<unsigned char>((word >> 16) & 0xff), static_cast<unsigned char>(word >> 24)});
}

std::vector<std::string_view> columns_of(std::string_view line) {
    std::vector<std::string_view> columns;
    std::size_t at = 0;
    while (at < line.size()) {
        at = line.find_first_not_of(" \t\r\v\f", at);
        if (at == std::string_view::npos) break;
        // The last column has no blank after it, so find_first_of gives npos, which min turns into
        // the line's length.
        const auto end = std::min(line.find_first_of(" \t\r\v\f", at), line.size());
        columns.push_back(line.substr(at, end - at));
        at = end;
    }
    return columns;
}

bool carries(const std::vector<InterfaceAddress>& interfaces, std::string_view name, address_v4 local) {
    for (const auto& [interface_name, address] : interfaces) {
        if (interface_name == name && address == local) return true;
    }
    return false;
}

}  // namespace

Result<address_v4> find_default_gateway(std::string_view route_table, address_v4 local, const std::vector<InterfaceAddress>& interfaces) {
    // Columns: Iface Destination Gateway Flags RefCnt Use Metric Mask ...; the first line is
    // the heading, whose fields never parse as addresses.
    while (!route_table.empty()) {
        const auto end = route_table.find('\n');
        const auto line = route_table.substr(0, end);
        // A last line without a newline leaves an empty view, which ends the loop.
        route_table = end == std::string_view::npos ? std::string_view{} : route_table.substr(end + 1);
        const auto columns = columns_of(line);
        if (columns.size() < 8) continue;
        const auto destination = route_address(columns[1]);
        const auto gateway = route_address(columns[2]);
        const auto mask = route_address(columns[7]);
        if (!destination || !gateway || !mask) continue;
        if (!destination->is_unspecified() || !mask->is_unspecified()) continue;
        if (gateway->is_unspecified()) continue;  // on-link
        if (!carries(interfaces, columns[0], local)) continue;
        return *gateway;
    }
    return fail("No local IPv4 gateway found.");
}

std::vector<InterfaceAddress> local_interface_addresses() {
    std::vector<InterfaceAddress> found;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return found;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // getifaddrs may list an interface with no address, so the null test has to come before
        // the family is read.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET || entry->ifa_name == nullptr) continue;
        const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        // address_v4 takes its integer in host order. The name is copied into a string, so it
        // outlives freeifaddrs.
        found.emplace_back(entry->ifa_name, address_v4(ntohl(ipv4->sin_addr.s_addr)));
    }
    freeifaddrs(list);
    return found;
}

Result<address_v4> detect_default_gateway(address_v4 local, const std::filesystem::path& route_table) {
    std::ifstream in(route_table, std::ios::binary);
    if (!in) return fail("Gateway detection unavailable.");
    // One byte more than allowed makes an oversized table visible: 65536 bytes pass, while a read
    // of 65537 is refused below.
    std::string text(max_route_table_bytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A table shorter than the buffer sets the eof and fail bits on every normal read, so only
    // bad() counts as an error; gcount() then gives the true length.
    if (in.bad()) return fail("Gateway detection unavailable.");
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > max_route_table_bytes) return fail("Invalid routing table.");
    return find_default_gateway(text, local, local_interface_addresses());
}

}  // namespace ruvo::hosting::network
