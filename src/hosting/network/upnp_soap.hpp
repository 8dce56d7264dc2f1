#pragma once
// Control calls to a router's UPnP WAN connection service: one SOAP request per call, over a
// fresh HTTP client that never uses a proxy, follows no redirect and gives up after 2 s.

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/address_v4.hpp>

#include "core/http/client.hpp"
#include "core/result.hpp"

namespace ruvo::hosting::network {

inline constexpr std::size_t max_router_body_bytes = 131072;
inline constexpr std::size_t max_router_fault_bytes = 8192;
inline constexpr std::string_view upnp_no_entry = "upnp-no-entry";

Result<core::http::HttpClient> router_http_client();

// What came back from a router request: a response head (when one arrived) and the body or the
// text of what broke off.
struct RouterReply {
    std::optional<int> status;  // none: no response at all
    std::optional<std::uint64_t> content_length;
    Result<std::string> body = std::string();
    bool body_too_large = false;
};

// Sends `request` with the router client and a body cap of `max_bytes`; cancelled by `cancel`.
RouterReply router_request(const core::http::HttpClient& client, const core::http::Request& request, std::size_t max_bytes,
                           std::stop_token cancel);

// router_request on the blocking pool. Not a coroutine, so the job's captures never live in a
// coroutine frame (g++ 12 destroys such captures twice).
boost::asio::awaitable<RouterReply> await_router_request(core::http::HttpClient client, core::http::Request request, std::size_t max_bytes,
                                                         std::stop_token cancel);

// The body of a description or of a successful control call.
Result<std::string> upnp_read_response(const RouterReply& reply);

std::string port_entry_arguments(std::uint16_t external_port);
std::string add_port_mapping_arguments(std::uint16_t external_port, std::uint16_t internal_port, boost::asio::ip::address_v4 local);
std::string upnp_soap_body(std::string_view service_type, std::string_view action, std::string_view arguments);

// The response body of `action`, or why it failed; a fault with error 714 reads "upnp-no-entry".
boost::asio::awaitable<Result<std::string>> upnp_soap_call(std::string control_url, std::string service_type, std::string action,
                                                           std::string arguments, std::stop_token cancel = {});

}  // namespace ruvo::hosting::network
