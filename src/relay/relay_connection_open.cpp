// Opening a relay connection: the URL's host (or the endpoints record's mapping of it), TCP with
// no-delay, TLS with the peer's certificate and name checked for wss, and the WebSocket handshake,
// all under one limit.

#include <algorithm>
#include <charconv>
#include <string_view>

#include <boost/asio/connect.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <fmt/format.h>
#include <openssl/ssl.h>

#include "core/http/endpoints.hpp"
#include "core/http/url.hpp"
#include "relay/relay_connection_impl.hpp"

namespace ruvo::relay {
namespace {

namespace asio = boost::asio;
namespace http = core::http;
using asio::ip::tcp;

struct Target {
    bool tls = false;
    std::string host;       // as the certificate must name it; IPv6 without brackets
    std::string authority;  // the Host header
    std::uint16_t port = 0;
    std::string path;
    bool numeric_host = false;
};

// Takes any path and a query; the narrower rules for the relay's endpoint are those of
// validate_relay_config, which is not called here.
Result<Target> target_of(std::string_view url) {
    auto parsed = http::parse_url(url);
    if (!parsed) return fail(parsed.error());
    if (parsed->scheme != "ws" && parsed->scheme != "wss") return fail(fmt::format("Unsupported URL scheme: {}", parsed->scheme));
    if (!parsed->host || parsed->host->kind == http::HostKind::empty) return fail(std::string("Invalid URL: missing host"));
    Target target;
    target.tls = parsed->scheme == "wss";
    const std::uint16_t default_port = target.tls ? 443 : 80;
    target.port = parsed->port.value_or(default_port);
    const auto& host = *parsed->host;
    target.numeric_host = host.kind != http::HostKind::domain;
    target.host = host.kind == http::HostKind::ipv6 ? http::ipv6_text(host.ipv6) : host.serialize();
    target.authority = host.serialize();
    // The default port is left out, so wss on 443 sends the bare host, and on 8443 the host
    // followed by :8443.
    if (target.port != default_port) target.authority += fmt::format(":{}", target.port);
    for (const auto& segment : parsed->path) target.path += "/" + segment;
    // A request target cannot be empty, so a URL without segments asks for "/"; segments a and b
    // give "/a/b".
    if (target.path.empty()) target.path = "/";
    if (parsed->query) target.path += "?" + *parsed->query;
    return target;
}

// The endpoints record's host map sends a named host to 127.0.0.1, on its own port or, for an
// entry "name:port", from port 443 to that port.
std::optional<tcp::endpoint> mapped_endpoint(const Target& target) {
    const auto map = http::endpoints().host_map;
    const auto loopback = asio::ip::address_v4::loopback();
    // Entries with a port are tried over the whole list first, so for port 443 "a.example:9443"
    // wins even when a bare "a.example" stands before it.
    for (const auto& entry : map) {
        const auto colon = entry.rfind(':');
        // A bracket after the last colon means that the colon belongs to an IPv6 literal such as
        // [::1], so the entry carries no port.
        if (colon != std::string::npos && entry.find(']', colon) == std::string::npos) {
            if (target.port != 443 || std::string_view(entry).substr(0, colon) != target.host) continue;
            std::uint16_t port = 0;
            const char* digits = entry.data() + colon + 1;
            const auto [end, error] = std::from_chars(digits, entry.data() + entry.size(), port);
            // The port must fill the rest of the entry and fit 16 bits: "9443x" stops early and
            // "70000" overflows, and both are passed over while the search goes on.
            if (error != std::errc() || end != entry.data() + entry.size()) continue;
            return tcp::endpoint(loopback, port);
        }
    }
    for (const auto& entry : map) {
        if (entry == target.host) return tcp::endpoint(loopback, target.port);
    }
    // Nothing matched, so connect_tcp resolves the name in the usual way.
    return std::nullopt;
}

Result<std::shared_ptr<asio::ssl::context>> tls_context() {
    auto context = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
    boost::system::error_code error;
    context->set_default_verify_paths(error);
    if (error) return fail(error.message());
    const auto extra = http::endpoints().extra_ca_file;
    if (!extra.empty()) {
        // Adds to the default authorities and does not replace them. A file that cannot be loaded
        // fails the opening instead of leaving a context with fewer authorities than configured.
        context->load_verify_file(extra.string(), error);
        if (error) return fail(error.message());
    }
    // Without this a client context would accept a certificate that no known authority signed.
    context->set_verify_mode(asio::ssl::verify_peer);
    return context;
}

// The arguments are references kept across the waits, so the caller must await this in place and
// hold them until it ends.
asio::awaitable<boost::system::error_code> connect_tcp(const Target& target, tcp::socket& socket, tcp::resolver& resolver) {
    const auto as_tuple = asio::as_tuple(asio::use_awaitable);
    if (auto mapped = mapped_endpoint(target)) {
        // Only the address changes for a mapped host: the certificate and the Host header still go
        // by the name in the URL, and no name lookup is made.
        auto [error] = co_await socket.async_connect(*mapped, as_tuple);
        co_return error;
    }
    auto [resolve_error, found] = co_await resolver.async_resolve(target.host, std::to_string(target.port), as_tuple);
    if (resolve_error) co_return resolve_error;
    // Tries the resolved addresses in turn until one accepts, so an unreachable first address is
    // not yet a failure.
    auto [error, endpoint] = co_await asio::async_connect(socket, found, as_tuple);
    (void)endpoint;
    co_return error;
}

template <class Connection>
asio::awaitable<boost::system::error_code> handshake(Connection& connection, const Target& target) {
    auto [error] = co_await connection.ws.async_handshake(target.authority, target.path, asio::as_tuple(asio::use_awaitable));
    co_return error;
}

// The WebSocket handshake over a stream that `error` says is open, then the outcome; a step
// that ran out of time reads as the time-out whatever its error.
template <class Connection>
asio::awaitable<Result<RelayConnection>> finish_opening(std::shared_ptr<Connection> connection, const Target& target,
                                                        const RelayWsLimits& limits, const StepDeadline& deadline,
                                                        boost::system::error_code error) {
    if (!error) {
        // Done before the handshake, so the limits and the control callback are in place before
        // any frame is read.
        connection->configure(limits);
        error = co_await handshake(*connection, target);
    }
    // Expiry outranks even a handshake that succeeded, since the deadline's action closes the
    // socket and the handle would be of no use.
    if (deadline.expired()) co_return fail(std::string(timed_out_text));
    if (error) co_return fail(error_text(error));
    // The handle takes over the connection only here; on the failures above, the last pointers go
    // as the opening ends, and the socket closes with them.
    co_return RelayConnection(std::move(connection));
}

asio::awaitable<Result<RelayConnection>> open_plain(const Target& target, std::chrono::milliseconds limit,
                                                     const asio::any_io_executor& strand, const RelayWsLimits& limits) {
    auto connection = std::make_shared<PlainConnection>(strand);
    auto resolver = std::make_shared<tcp::resolver>(strand);
    // Both calls are needed: closing the socket does not end a name lookup still running, and
    // cancelling the resolver does not end a connect or a handshake. The closure shares the
    // resolver, so it stays valid for as long as the deadline can fire.
    const StepDeadline deadline(strand, limit, [abort = connection->aborter(), resolver] {
        resolver->cancel();
        abort();
    });
    auto error = co_await connect_tcp(target, connection->ws.next_layer(), *resolver);
    // The option needs an open socket. A failure lands in error, and finish_opening then skips the
    // handshake and reports it.
    if (!error) connection->ws.next_layer().set_option(tcp::no_delay(limits.no_delay), error);
    co_return co_await finish_opening(std::move(connection), target, limits, deadline, error);
}

asio::awaitable<Result<RelayConnection>> open_tls(const Target& target, std::chrono::milliseconds limit,
                                                   const asio::any_io_executor& strand, const RelayWsLimits& limits) {
    auto context = tls_context();
    if (!context) co_return fail(context.error());
    auto connection = std::make_shared<TlsConnection>(strand, **context);
    // The local pointer goes when this coroutine ends, so the connection takes a share for as long
    // as its stream lives.
    connection->keep_alive = *context;
    auto& tls = connection->ws.next_layer();
    tls.set_verify_mode(asio::ssl::verify_peer);
    // A valid chain alone would also admit another host's certificate; this ties it to the URL's
    // host. It has to be set before the TLS handshake, which runs the check.
    tls.set_verify_callback(asio::ssl::host_name_verification(target.host));
    // Lets a server with several names choose the right certificate. The extension carries DNS
    // names only, so it is left out for a numeric host, and it must be set before the handshake
    // sends it.
    if (!target.numeric_host) SSL_set_tlsext_host_name(tls.native_handle(), target.host.c_str());
    auto resolver = std::make_shared<tcp::resolver>(strand);
    const StepDeadline deadline(strand, limit, [abort = connection->aborter(), resolver] {
        resolver->cancel();
        abort();
    });
    auto error = co_await connect_tcp(target, tls.next_layer(), *resolver);
    if (!error) tls.next_layer().set_option(tcp::no_delay(limits.no_delay), error);
    // The first error of the chain is carried on unchanged: a failed connect or option skips the
    // TLS handshake here and the WebSocket one in finish_opening.
    if (!error) {
        auto [tls_error] = co_await tls.async_handshake(asio::ssl::stream_base::client, asio::as_tuple(asio::use_awaitable));
        error = tls_error;
    }
    co_return co_await finish_opening(std::move(connection), target, limits, deadline, error);
}

}  // namespace

asio::awaitable<Result<RelayConnection>> open_relay_connection(std::string url, std::chrono::milliseconds limit,
                                                               asio::any_io_executor strand, RelayWsLimits limits) {
    auto target = target_of(url);
    if (!target) co_return fail(target.error());
    // The inner coroutines take the target, strand and limits by reference. These live in this
    // coroutine, so awaiting here keeps them valid; starting the inner ones detached would leave
    // them dangling.
    if (target->tls) co_return co_await open_tls(*target, limit, strand, limits);
    co_return co_await open_plain(*target, limit, strand, limits);
}

}  // namespace ruvo::relay
