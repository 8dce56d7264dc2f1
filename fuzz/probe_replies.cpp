// The direct path's probe: the name server's DNS reply and the gateway's status reply. The
// first byte picks the reply (and the DNS question it answers), the rest is its bytes.

#include <array>
#include <span>
#include <string>

#include <boost/asio/ip/address_v4.hpp>

#include "fuzz_support.hpp"
#include "hosting/network/reachability_probe.hpp"

namespace network = ruvo::hosting::network;
using boost::asio::ip::make_address_v4;
using ruvo::fuzz::require;

namespace {

constexpr std::array<std::string_view, 2> hosts{"abcd1234.play.ruvohost.example", "myserver.play.ruvohost.example"};

void check_dns(std::uint8_t pick, std::span<const std::uint8_t> reply) {
    // The lowest bit has already picked the DNS check, so it is shifted out before the host is
    // chosen: 2 gives the second host, 4 gives the first.
    const auto query = network::build_dns_query(hosts[(pick >> 1) % hosts.size()], 0x5a17);
    if (!query) return;
    const auto name_server = make_address_v4("198.51.100.53");
    const auto address = network::check_dns_reply(*query, reply, name_server);
    if (!address) return;
    // A query of a 12-byte header, a 32-byte name and 4 bytes of type and class has 48 bytes. One
    // address record repeating the name in full adds 32 + 14, which makes 94, or 2 * 48 - 2.
    require(reply.size() == 2 * query->size() - 2, "an accepted reply has the one answer's length");
    require(!address->is_unspecified() && !address->is_loopback() && *address != name_server,
            "the answer is a public address", address->to_string());
}

void check_status(std::span<const std::uint8_t> packet) {
    constexpr std::string_view challenge = "c0ffee";
    // Only an accepted packet is held to the rule; the size is tested before the first byte, as
    // the span may be empty.
    if (network::check_gateway_status_reply(packet, challenge)) {
        require(packet.size() >= 2 && packet[0] == 0, "a status reply starts with its packet id");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Without a first byte there is nothing to pick by, and size - 1 would wrap round.
    if (size == 0) return 0;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    if (data[0] % 2 == 0) {
        check_dns(data[0], rest);
    } else {
        check_status(rest);
    }
    return 0;
}
