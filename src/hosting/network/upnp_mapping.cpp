/*
 * Asks the local network for a router and has it forward a random external TCP port to this PC.
 * upnp_discover_and_map_body sends one search datagram, then takes answers one at a time: each
 * that passes the sender and URL checks goes to map_on_router, which fetches the description,
 * picks the service and tries ports through upnp_soap_call. The first mapping made ends the
 * search, while a router that yields none only moves it on to the next answer. The returned
 * UpnpMapping holds what upnp_renew_mapping needs to ask for the same port again.
 */
#include "hosting/network/own_strand.hpp"
#include "hosting/network/upnp_mapping.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/http/url.hpp"
#include "core/random.hpp"
#include "core/runtime_asio.hpp"
#include "core/text/utf8.hpp"
#include "hosting/network/natpmp.hpp"
#include "hosting/network/upnp_description.hpp"
#include "hosting/network/upnp_soap.hpp"

namespace ruvo::hosting::network {
namespace {

namespace asio = boost::asio;
namespace http = core::http;
using asio::ip::udp;
using namespace asio::experimental::awaitable_operators;

constexpr std::chrono::seconds ssdp_answer_window{3};
constexpr std::size_t ssdp_receive_buffer = 8192;
constexpr int upnp_port_attempts = 3;
const char* const no_router_text = "No router accepted a temporary UPnP mapping.";

bool equals_ignoring_case(std::string_view text, std::string_view lower) {
    // Only `text` is folded, and only A to Z, so `lower` must already be in lower case.
    return std::ranges::equal(text, lower, [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a + 32 : a) == b; });
}

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n\v\f") - first + 1);
}

bool plain_http(const http::Url& url) {
    return url.scheme == "http" && url.username.empty() && url.password.empty() && url.host.has_value();
}

// The description URL of an answer from `sender`, when the answer names the sender itself.
std::optional<http::Url> description_url(std::string_view answer, asio::ip::address_v4 sender) {
    const auto location = ssdp_location(answer);
    if (!location) return std::nullopt;
    auto url = http::parse_url(*location);
    if (!url || !plain_http(*url) || url->host->kind != http::HostKind::ipv4) return std::nullopt;
    // An answer whose URL names another machine is dropped, even when that machine is on the same
    // network.
    if (url->host->serialize() != sender.to_string()) return std::nullopt;
    return std::move(*url);
}

std::optional<std::string> control_url(const http::Url& description, std::string_view reference) {
    // The description URL is the base, so a relative controlURL such as /ctl resolves to the
    // router's own host and port. An absolute one may name another port, but its host must match
    // the description's.
    auto url = http::parse_url(reference, &description);
    if (!url || !plain_http(*url) || *url->host != *description.host) return std::nullopt;
    return url->href();
}

// A mapping on this router, nothing when it is given up, or an error that ends the search.
asio::awaitable<Result<std::optional<UpnpMapping>>> map_on_router(const http::Url& location, asio::ip::address_v4 local,
                                                                  std::uint16_t internal_port, std::stop_token cancel) {
    // Failing to create the client is the one error returned from here; each later failure returns
    // nothing, so that another router can be tried.
    auto client = router_http_client();
    if (!client) co_return fail(client.error());
    // Arguments are built before the co_await: g++ 12 destroys some temporaries of an awaited
    // call twice.
    http::Request fetch;
    fetch.url = location.href();
    const auto reply = co_await await_router_request(*client, std::move(fetch), max_router_body_bytes, cancel);
    const auto body = upnp_read_response(reply);
    if (!body) co_return std::nullopt;
    // Counting before the parse keeps an oversized tree from being built; exactly 4096 is still
    // accepted.
    if (std::ranges::count(*body, '<') > static_cast<std::ptrdiff_t>(max_description_tags)) co_return std::nullopt;
    const auto root = read_device_description(*body);
    if (!root) co_return std::nullopt;
    const auto* service = find_igd_service(*root);
    if (service == nullptr) co_return std::nullopt;
    const auto control = control_url(location, service->controlURL);
    if (!control) co_return std::nullopt;
    // Each attempt draws a new random port, and one that is taken, unclear or refused uses up an
    // attempt. After three the router is given up.
    for (int attempt = 0; attempt < upnp_port_attempts; ++attempt) {
        const auto port = upnp_port_from_token(core::random_hex_token());
        std::string entry_arguments = port_entry_arguments(port);
        std::string add_arguments = add_port_mapping_arguments(port, internal_port, local);
        const auto entry = co_await upnp_soap_call(*control, service->serviceType, "GetSpecificPortMappingEntry", std::move(entry_arguments), cancel);
        // A successful lookup means the port already has an entry, so only the upnp_no_entry error
        // lets AddPortMapping run; otherwise an existing mapping could be replaced.
        if (entry || entry.error() != upnp_no_entry) continue;  // taken, or the router is unsure
        const auto added = co_await upnp_soap_call(*control, service->serviceType, "AddPortMapping", std::move(add_arguments), cancel);
        if (added) co_return UpnpMapping{*control, service->serviceType, local, port, internal_port};
    }
    co_return std::nullopt;
}

bool believable_router(asio::ip::address_v4 sender, const UpnpDiscovery& discovery) {
    return is_private_router_address(sender) || (discovery.loopback_routers && sender.is_loopback());
}

}  // namespace

std::string ssdp_search_text() {
    return "M-SEARCH * HTTP/1.1\r\n"
           "HOST: 239.255.255.250:1900\r\n"
           "MAN: \"ssdp:discover\"\r\n"
           "MX: 1\r\n"
           "ST: urn:schemas-upnp-org:device:InternetGatewayDevice:1\r\n"
           "\r\n";
}

std::optional<std::string> ssdp_location(std::string_view answer) {
    while (!answer.empty()) {
        const auto end = answer.find('\n');
        auto line = answer.substr(0, end);
        answer = end == std::string_view::npos ? std::string_view{} : answer.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        const auto colon = line.find(':');
        if (colon == std::string_view::npos || !equals_ignoring_case(line.substr(0, colon), "location")) continue;
        return std::string(trim(line.substr(colon + 1)));
    }
    return std::nullopt;
}

std::uint16_t upnp_port_from_token(std::string_view token) {
    unsigned value = 0;
    const auto digits = token.substr(0, 4);
    (void)std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    // Results run from 49152 to 65151, so they fit 16 bits. Token ffff gives 65535, which mod
    // 16000 is 1535, hence port 50687. If no hex digit can be read, `value` stays 0 and the port
    // is 49152.
    return static_cast<std::uint16_t>(49152 + value % 16000);
}

asio::awaitable<Result<UpnpMapping>> upnp_discover_and_map_body(asio::ip::address_v4 local_ipv4, std::uint16_t internal_port, std::stop_token cancel,
                                                           UpnpDiscovery discovery) {
    const auto executor = co_await asio::this_coro::executor;
    udp::socket socket(executor);
    boost::system::error_code error;
    socket.open(udp::v4(), error);
    // Port 0 lets the system pick a free local port. The bind is skipped after a failed open, so
    // one check covers both steps.
    if (!error) socket.bind(udp::endpoint(local_ipv4, 0), error);
    if (error) co_return fail("Router discovery unavailable.");
    const auto search = ssdp_search_text();
    const auto [send_error, sent] = co_await socket.async_send_to(asio::buffer(search), discovery.search_to, asio::as_tuple(asio::use_awaitable));
    if (send_error || sent != search.size()) co_return fail("Router discovery unavailable.");
    // The three seconds start once the search is sent and cover the whole loop, including the time
    // spent in map_on_router.
    asio::steady_timer window(executor, ssdp_answer_window);
    std::array<char, ssdp_receive_buffer> buffer{};
    for (std::size_t answers = 0;;) {
        udp::endpoint sender;
        // The window timer keeps its deadline across waits: a reset wait would restart it.
        auto outcome = co_await (socket.async_receive_from(asio::buffer(buffer), sender, asio::as_tuple(asio::use_awaitable)) ||
                                 window.async_wait(asio::as_tuple(asio::use_awaitable)));
        // Index 0 means the receive finished first, index 1 that the window ran out. A closed
        // window and a receive error end the search alike.
        if (outcome.index() != 0 || std::get<0>(std::get<0>(outcome))) co_return fail(no_router_text);
        // Each datagram received counts, including those skipped below, so the ninth one ends the
        // search unread.
        if (++answers > max_ssdp_answers) co_return fail(no_router_text);
        const std::string_view answer(buffer.data(), std::get<1>(std::get<0>(outcome)));
        if (!sender.address().is_v4() || !believable_router(sender.address().to_v4(), discovery) || !core::is_valid_utf8(answer)) continue;
        const auto location = description_url(answer, sender.address().to_v4());
        if (!location) continue;
        auto mapped = co_await map_on_router(*location, local_ipv4, internal_port, cancel);
        if (!mapped) co_return fail(mapped.error());
        if (*mapped) co_return std::move(**mapped);
    }
}

// The mapping is taken by reference and the coroutine starts only when awaited, so the caller must
// keep it alive until then. Ports and address are sent unchanged, which makes the router see the
// same entry again.
asio::awaitable<Result<void>> upnp_renew_mapping(const UpnpMapping& mapping, std::stop_token cancel) {
    const auto added = co_await upnp_soap_call(mapping.control_url, mapping.service_type, "AddPortMapping",
                                               add_port_mapping_arguments(mapping.external_port, mapping.internal_port, mapping.local_ipv4),
                                               std::move(cancel));
    if (!added) co_return fail(added.error());
    co_return Result<void>{};
}

asio::awaitable<Result<UpnpMapping>> upnp_discover_and_map(asio::ip::address_v4 local_ipv4, std::uint16_t internal_port, std::stop_token cancel,
                                                           UpnpDiscovery discovery) {
    // The race between socket and timer in the body needs its handlers serialized, so the body is
    // run through this wrapper and not awaited directly.
    co_return co_await on_own_strand(upnp_discover_and_map_body(local_ipv4, internal_port, std::move(cancel), std::move(discovery)));
}

}  // namespace ruvo::hosting::network
