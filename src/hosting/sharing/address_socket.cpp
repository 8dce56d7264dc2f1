#include "hosting/sharing/address_socket.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "core/await_on.hpp"
#include "core/http/endpoints.hpp"
#include "core/http/url.hpp"
#include "hosting/sharing/address_protocol.hpp"

namespace ruvo::hosting {
namespace address_socket_detail {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;

constexpr std::size_t message_limit = 16384;
constexpr auto as_result = asio::as_tuple(asio::use_awaitable);

Result<void> unavailable() { return fail(std::string(address_unavailable_text)); }

// A cancellation that arrived between two operations is seen by neither; checked before each.
asio::awaitable<bool> cancelled() {
    const auto state = co_await asio::this_coro::cancellation_state;
    co_return state.cancelled() != asio::cancellation_type::none;
}

struct Target {
    std::string host;  // as the certificate and the Host header name it
    std::uint16_t port = 443;
    std::string connect_host;
    std::uint16_t connect_port = 443;
    std::string path;
};

Result<Target> target_of(const std::string& text) {
    auto url = core::http::parse_url(text);
    if (!url || url->scheme != "wss" || !url->host || url->query) return fail(std::string(address_unavailable_text));
    Target target{.host = url->host->serialize(), .port = url->port.value_or(443)};
    target.connect_host = target.host;
    target.connect_port = target.port;
    for (const auto& entry : core::http::endpoints().host_map) {
        if (entry == target.host) {
            target.connect_host = "127.0.0.1";
        } else if (target.port == 443 && entry.starts_with(target.host + ":")) {
            target.connect_host = "127.0.0.1";
            target.connect_port = static_cast<std::uint16_t>(std::stoi(entry.substr(target.host.size() + 1)));
        }
    }
    for (const auto& segment : url->path) target.path += "/" + segment;
    if (target.path.empty()) target.path = "/";
    return target;
}

}  // namespace address_socket_detail

using namespace address_socket_detail;

struct AddressSocket::Impl {
    explicit Impl(const asio::any_io_executor& executor) : ws(executor, tls) {}
    asio::ssl::context tls{asio::ssl::context::tls_client};
    websocket::stream<beast::ssl_stream<beast::tcp_stream>> ws;

    asio::awaitable<Result<void>> connect_within(Target target, std::chrono::milliseconds limit);
    asio::awaitable<Result<void>> send(std::string text, std::chrono::milliseconds limit);
    asio::awaitable<Result<std::string>> read(std::chrono::milliseconds limit);

    asio::awaitable<Result<void>> connect(const Target& target) {
        tls.set_default_verify_paths();
        const auto extra = core::http::endpoints().extra_ca_file;
        beast::error_code ec;
        if (!extra.empty()) tls.load_verify_file(extra.string(), ec);
        ws.next_layer().set_verify_mode(asio::ssl::verify_peer);
        ws.next_layer().set_verify_callback(asio::ssl::host_name_verification(target.host));
        if (!SSL_set_tlsext_host_name(ws.next_layer().native_handle(), target.host.c_str())) co_return unavailable();

        tcp::resolver resolver(co_await asio::this_coro::executor);
        auto [resolve_error, found] =
            co_await resolver.async_resolve(target.connect_host, std::to_string(target.connect_port), as_result);
        if (resolve_error) co_return unavailable();
        auto [connect_error, unused] = co_await beast::get_lowest_layer(ws).async_connect(found, as_result);
        if (connect_error) co_return unavailable();
        beast::get_lowest_layer(ws).socket().set_option(tcp::no_delay(true), ec);
        auto [tls_error] = co_await ws.next_layer().async_handshake(asio::ssl::stream_base::client, as_result);
        if (tls_error) co_return unavailable();
        ws.read_message_max(message_limit);
        ws.write_buffer_bytes(message_limit);
        const std::string host_header =
            target.port == 443 ? target.host : target.host + ":" + std::to_string(target.port);
        auto [handshake_error] = co_await ws.async_handshake(host_header, target.path, as_result);
        if (handshake_error) co_return unavailable();
        co_return Result<void>{};
    }
};

AddressSocket::AddressSocket(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
AddressSocket::~AddressSocket() = default;

// Every operation of a socket runs on the socket's own strand, and a caller's cancellation is
// handed over there (core::await_on): the two never meet on two threads, so none is lost.
asio::awaitable<Result<std::unique_ptr<AddressSocket>>> AddressSocket::open(std::string url,
                                                                         std::chrono::milliseconds limit) {
    auto target = target_of(url);
    if (!target) co_return fail(std::move(target.error()));
    const asio::any_io_executor strand = asio::make_strand(co_await asio::this_coro::executor);
    auto impl = std::make_unique<Impl>(strand);
    auto connected = co_await core::await_on(strand, impl->connect_within(*target, limit));
    if (!connected) co_return fail(std::move(connected.error()));
    co_return std::unique_ptr<AddressSocket>(new AddressSocket(std::move(impl)));
}

asio::awaitable<Result<void>> AddressSocket::send_text(std::string text, std::chrono::milliseconds limit) {
    co_return co_await core::await_on(impl_->ws.get_executor(), impl_->send(std::move(text), limit));
}

asio::awaitable<Result<std::string>> AddressSocket::read_text(std::chrono::milliseconds limit) {
    co_return co_await core::await_on(impl_->ws.get_executor(), impl_->read(limit));
}

asio::awaitable<Result<void>> AddressSocket::Impl::connect_within(Target target, std::chrono::milliseconds limit) {
    asio::steady_timer timer(co_await asio::this_coro::executor, limit);
    auto outcome = co_await (connect(target) || timer.async_wait(as_result));
    if (outcome.index() != 0 || !std::get<0>(outcome)) co_return unavailable();
    co_return Result<void>{};
}

asio::awaitable<Result<void>> AddressSocket::Impl::send(std::string text, std::chrono::milliseconds limit) {
    if (co_await cancelled()) co_return unavailable();
    asio::steady_timer timer(co_await asio::this_coro::executor, limit);
    ws.text(true);
    auto outcome = co_await (ws.async_write(asio::buffer(text), as_result) || timer.async_wait(as_result));
    if (outcome.index() != 0 || std::get<0>(std::get<0>(outcome))) co_return unavailable();
    co_return Result<void>{};
}

asio::awaitable<Result<std::string>> AddressSocket::Impl::read(std::chrono::milliseconds limit) {
    if (co_await cancelled()) co_return fail(std::string(address_unavailable_text));
    asio::steady_timer timer(co_await asio::this_coro::executor, limit);
    beast::flat_buffer buffer;
    auto outcome = co_await (ws.async_read(buffer, as_result) || timer.async_wait(as_result));
    if (outcome.index() != 0 || std::get<0>(std::get<0>(outcome))) co_return fail(std::string(address_unavailable_text));
    if (!ws.got_text() || buffer.size() > address_reply_limit) co_return fail(std::string(address_unavailable_text));
    co_return beast::buffers_to_string(buffer.data());
}

}  // namespace ruvo::hosting
