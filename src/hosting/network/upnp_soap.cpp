/*
 * Sends HTTP requests to a router and sorts each outcome into a body or a short error text.
 * router_request does the blocking transfer and records it in a RouterReply, await_router_request
 * runs that as a blocking job, and upnp_read_response judges the result. upnp_soap_call combines
 * them for a control action, but hands status 500 to read_fault, since that is where a router
 * reports a missing entry.
 */
#include "hosting/network/upnp_soap.hpp"

#include <fmt/format.h>

#include "core/runtime_asio.hpp"
#include "core/text/utf8.hpp"

namespace ruvo::hosting::network {
namespace {

namespace http = core::http;

constexpr std::chrono::milliseconds router_request_limit{2000};

// A 500 answer: error 714 (no such entry) is the only fault the mapping acts on.
Result<std::string> read_fault(const RouterReply& reply) {
    // Faults get a tighter limit than other bodies: the SOAP transfer itself allows 131072 bytes,
    // so the 8192 limit is applied here to the announced length and below to the size received.
    if (reply.content_length && *reply.content_length > max_router_fault_bytes) return fail("Router rejected the request.");
    if (reply.body_too_large) return fail("Router rejected the request.");
    if (!reply.body) return fail("Router did not respond.");
    if (reply.body->size() > max_router_fault_bytes) return fail("Router rejected the request.");
    // Lossy decoding lets the code be found even when other bytes of the fault are not valid
    // UTF-8.
    if (core::decode_utf8_lossy(*reply.body).find("<errorCode>714</errorCode>") != std::string::npos) {
        // map_on_router compares against this exact text to tell a free port from other failures.
        return fail(std::string(upnp_no_entry));
    }
    return fail("Router rejected the request.");
}

}  // namespace

Result<http::HttpClient> router_http_client() {
    return http::HttpClient::create(http::ClientSettings{
        .overall_timeout = router_request_limit,
        .max_idle_per_host = 0,
        .ignore_proxy = true,
        .follow_redirects = std::nullopt,
    });
}

RouterReply router_request(const http::HttpClient& client, const http::Request& request, std::size_t max_bytes, std::stop_token cancel) {
    RouterReply reply;
    http::TransferOptions options;
    options.max_bytes = max_bytes;
    options.cancel = std::move(cancel);
    options.hand_back_redirects = true;
    // The head is recorded as it arrives, so status and content_length survive when the body then
    // fails. `reply` can be captured by reference because it outlives the send call.
    options.on_head = [&reply](const http::Response& head) {
        reply.status = head.status;
        reply.content_length = head.content_length();
    };
    auto response = client.send(request, options);
    if (response) {
        reply.status = response->status;
        reply.body = std::move(response->body);
        return reply;
    }
    reply.body_too_large = http::is_body_too_large_error(response.error());
    reply.body = fail(response.error());
    return reply;
}

boost::asio::awaitable<RouterReply> await_router_request(http::HttpClient client, http::Request request, std::size_t max_bytes,
                                                         std::stop_token cancel) {
    // The job owns the client, the request and the stop token, so none of them depends on the
    // caller's frame.
    return core::await_blocking([client = std::move(client), request = std::move(request), max_bytes, cancel = std::move(cancel)] {
        return router_request(client, request, max_bytes, cancel);
    });
}

Result<std::string> upnp_read_response(const RouterReply& reply) {
    // A body announced too large is refused before its head is handed over.
    if (!reply.status && reply.body_too_large) return fail("Router response is too large.");
    if (!reply.status) return fail("Router did not respond.");
    // Status is judged before the body, so a 404 with an oversized body reads as rejected, not as
    // too large.
    if (*reply.status >= 400 && *reply.status <= 599) return fail("Router rejected the request.");
    if (reply.body_too_large) return fail("Router response is too large.");
    if (!reply.body) return fail("Router response failed.");
    if (reply.body->size() > max_router_body_bytes) return fail("Router response is too large.");
    if (!core::is_valid_utf8(*reply.body)) return fail("Router response is invalid.");
    return *reply.body;
}

std::string port_entry_arguments(std::uint16_t external_port) {
    return fmt::format("<NewRemoteHost></NewRemoteHost><NewExternalPort>{}</NewExternalPort><NewProtocol>TCP</NewProtocol>", external_port);
}

std::string add_port_mapping_arguments(std::uint16_t external_port, std::uint16_t internal_port, boost::asio::ip::address_v4 local) {
    // The prefix shared with the lookup keeps both calls on the same port and protocol. The lease
    // of 120 is also the value of upnp_lease_seconds in upnp_mapping.hpp, so the two must change
    // together.
    return fmt::format("{}<NewInternalPort>{}</NewInternalPort><NewInternalClient>{}</NewInternalClient><NewEnabled>1</NewEnabled>"
                       "<NewPortMappingDescription>RUVO Local Hosting</NewPortMappingDescription><NewLeaseDuration>120</NewLeaseDuration>",
                       port_entry_arguments(external_port), internal_port, local.to_string());
}

std::string upnp_soap_body(std::string_view service_type, std::string_view action, std::string_view arguments) {
    // The arguments are inserted as they are, so they must already be well-formed XML. The service
    // type becomes the namespace of the action element.
    return fmt::format("<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                       "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:{0} xmlns:u=\"{1}\">{2}</u:{0}>"
                       "</s:Body></s:Envelope>",
                       action, service_type, arguments);
}

boost::asio::awaitable<Result<std::string>> upnp_soap_call(std::string control_url, std::string service_type, std::string action,
                                                           std::string arguments, std::stop_token cancel) {
    auto client = router_http_client();
    if (!client) co_return fail(client.error());
    http::Request request{.method = "POST", .url = std::move(control_url), .headers = {}, .body = upnp_soap_body(service_type, action, arguments)};
    request.headers.set("Content-Type", "text/xml; charset=utf-8");
    request.headers.set("SOAPAction", fmt::format("\"{}#{}\"", service_type, action));
    const auto reply = co_await await_router_request(std::move(*client), std::move(request), max_router_body_bytes, std::move(cancel));
    // With no response the status is empty, which does not equal 500, so upnp_read_response
    // reports that case.
    if (reply.status == 500) co_return read_fault(reply);
    co_return upnp_read_response(reply);
}

}  // namespace ruvo::hosting::network
