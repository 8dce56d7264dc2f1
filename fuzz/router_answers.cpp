// What the home router answers: the UPnP device description and a control call's reply, a
// NAT-PMP answer, an SSDP reply and the kernel's routing table. The first byte picks the
// answer (and, for a reply, its status); the rest is the answer's bytes.

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include <boost/asio/ip/address_v4.hpp>

#include "fuzz_support.hpp"
#include "hosting/network/gateway_detection.hpp"
#include "hosting/network/natpmp.hpp"
#include "hosting/network/upnp_description.hpp"
#include "hosting/network/upnp_mapping.hpp"
#include "hosting/network/upnp_soap.hpp"

namespace network = ruvo::hosting::network;
using boost::asio::ip::address_v4;
using boost::asio::ip::make_address_v4;
using ruvo::fuzz::require;

namespace {

// Counts the device itself and, by recursion, everything nested below it, so a root holding two
// childless devices gives 3 and the result is never 0.
std::size_t device_count(const network::UpnpDevice& device) {
    std::size_t count = 1;
    for (const auto& inner : device.devices) count += device_count(inner);
    return count;
}

void check_description(std::string_view xml) {
    // As the mapping bounds it before reading.
    if (xml.size() > network::max_router_body_bytes) return;
    // Every '<' counts, closing tags too, so "<a></a>" counts as 2. The limit is cast because the
    // count is signed.
    if (std::ranges::count(xml, '<') > static_cast<std::ptrdiff_t>(network::max_description_tags)) return;
    const auto root = network::read_device_description(xml);
    if (!root) return;
    // The text holds at most this many '<' by now, so a larger tree would have devices that no tag
    // stands for.
    require(device_count(*root) <= network::max_description_tags, "no more devices than tags");
    const auto* service = network::find_igd_service(*root);
    if (service == nullptr) return;
    require(std::ranges::find(network::upnp_service_types, service->serviceType) != std::end(network::upnp_service_types),
            "the chosen service is a WAN connection", service->serviceType);
}

// The byte that chose this check also shapes the reply: bit 2 marks the body as too large, bit 3
// leaves the status unset and the high four bits choose a status. For example 0x10 is 16, and 16 %
// 5 = 1 leads here; 0x10 >> 4 = 1 then gives status 204.
void check_reply(std::uint8_t pick, std::string_view body) {
    static constexpr int statuses[] = {200, 204, 301, 404, 500, 599, 302, 100};
    network::RouterReply reply;
    if ((pick & 0x08) == 0) reply.status = statuses[(pick >> 4) % 8];
    reply.body = std::string(body);
    reply.body_too_large = (pick & 0x04) != 0;
    const auto read = network::upnp_read_response(reply);
    if (!read) return;
    // Success here means a status below 400, so the redirects in the table may read as well. The
    // status is tested before it is dereferenced, as it may be unset.
    require(reply.status && *reply.status < 400 && !reply.body_too_large, "only a whole answer of success reads");
    require(*read == body && read->size() <= network::max_router_body_bytes, "the answer is the body as it came");
}

void check_natpmp(std::span<const std::uint8_t> answer) {
    constexpr std::uint16_t internal = 25565;
    // The same bytes are read as the answer to both lifetimes; only with the non-zero one must the
    // port differ from 0.
    for (const std::uint32_t lifetime : {0u, 7200u}) {
        const auto port = network::check_natpmp_answer(answer, internal, lifetime);
        if (!port) continue;
        require(answer.size() == 16, "a NAT-PMP answer is 16 bytes");
        if (lifetime != 0) require(*port != 0, "a mapping answer names an external port");
    }
}

void check_ssdp(std::string_view answer) {
    const auto location = network::ssdp_location(answer);
    if (!location) return;
    // A stray carriage return inside the line stays; the URL reader drops it, as URLs ask.
    require(location->find('\n') == std::string::npos, "a location is one line", *location);
    // The empty case comes first because front() and back() need at least one character.
    require(location->empty() || (location->front() != ' ' && location->back() != ' '), "a location is trimmed");
    const auto port = network::upnp_port_from_token(answer);
    // The highest port let through is 49152 + 15999 = 65151, which still fits 16 bits.
    require(port >= 49152 && port < 49152 + 16000, "a port from a token lies in the dynamic range");
}

// The local address is also the one of eth0, so a table can name the matching interface, the other
// one (wlan0) or one that is not in the list.
void check_routes(std::string_view table) {
    const address_v4 local = make_address_v4("192.168.1.20");
    const std::vector<network::InterfaceAddress> interfaces{{"eth0", local}, {"wlan0", make_address_v4("10.0.0.5")}};
    const auto gateway = network::find_default_gateway(table, local, interfaces);
    if (gateway) require(!gateway->is_unspecified(), "a gateway is an address");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t pick = data[0];
    // With a size of 1 this is an empty span, so each reader also meets an empty answer.
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    const std::string_view text = ruvo::fuzz::as_text(rest.data(), rest.size());
    switch (pick % 5) {
    case 0: check_description(text); break;
    case 1: check_reply(pick, text); break;
    case 2: check_natpmp(rest); break;
    case 3: check_ssdp(text); break;
    default: check_routes(text); break;
    }
    return 0;
}
