#include "hosting/sharing/address_socket.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/await_on.hpp"
#include "core/http/url.hpp"
#include "hosting/sharing/address_protocol.hpp"
#include "relay/relay_connection.hpp"

// The WebSocket itself is the relay's connection: Beast's stream over TLS is among the costliest
// templates to compile, and one instantiation serves both peers.

namespace ruvo::hosting {
namespace address_socket_detail {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;

constexpr relay::RelayWsLimits address_ws_limits{};  // 16384-byte messages, no-delay
constexpr auto as_result = asio::as_tuple(asio::use_awaitable);

template <class T = void>
Result<T> unavailable() {
    return fail(std::string(address_unavailable_text));
}

// A cancellation that arrived between two operations is seen by neither; checked before each.
asio::awaitable<bool> cancelled() {
    const auto state = co_await asio::this_coro::cancellation_state;
    co_return state.cancelled() != asio::cancellation_type::none;
}

// The read's race with its limit may cancel this wait; the frame it would have had stays for the
// next read.
asio::awaitable<std::optional<relay::RelayFrame>> frame_or_nothing(relay::RelayConnection& connection) {
    co_await asio::this_coro::throw_if_cancelled(false);
    co_return co_await connection.next_frame();
}

// Only a secure WebSocket address without a query is the address service.
bool is_service_url(const std::string& text) {
    auto url = core::http::parse_url(text);
    return url && url->scheme == "wss" && url->host && !url->query;
}

}  // namespace address_socket_detail

using namespace address_socket_detail;

struct AddressSocket::Impl {
    explicit Impl(relay::RelayConnection opened) : connection(std::move(opened)) {}
    relay::RelayConnection connection;

    asio::awaitable<Result<void>> send(std::string text, std::chrono::milliseconds limit);
    asio::awaitable<Result<std::string>> read(std::chrono::milliseconds limit);
};

AddressSocket::AddressSocket(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
AddressSocket::~AddressSocket() = default;

// Every operation of a socket runs on the socket's own strand, and a caller's cancellation is
// handed over there (core::await_on): the two never meet on two threads, so none is lost.
asio::awaitable<Result<std::unique_ptr<AddressSocket>>> AddressSocket::open(std::string url,
                                                                         std::chrono::milliseconds limit) {
    if (!is_service_url(url)) co_return unavailable<std::unique_ptr<AddressSocket>>();
    const asio::any_io_executor strand = asio::make_strand(co_await asio::this_coro::executor);
    auto opened = co_await core::await_on(strand, relay::open_relay_connection(std::move(url), limit, strand, address_ws_limits));
    if (!opened) co_return unavailable<std::unique_ptr<AddressSocket>>();
    co_return std::unique_ptr<AddressSocket>(new AddressSocket(std::make_unique<Impl>(std::move(*opened))));
}

asio::awaitable<Result<void>> AddressSocket::send_text(std::string text, std::chrono::milliseconds limit) {
    co_return co_await core::await_on(impl_->connection.executor(), impl_->send(std::move(text), limit));
}

asio::awaitable<Result<std::string>> AddressSocket::read_text(std::chrono::milliseconds limit) {
    co_return co_await core::await_on(impl_->connection.executor(), impl_->read(limit));
}

asio::awaitable<Result<void>> AddressSocket::Impl::send(std::string text, std::chrono::milliseconds limit) {
    if (co_await cancelled()) co_return unavailable();
    auto sent = co_await connection.send_text(std::move(text), limit);
    if (!sent) co_return unavailable();
    co_return Result<void>{};
}

// Control frames are answered by the WebSocket layer and passed over; a binary message, one over
// the reply limit, the end or an error of the connection, or the limit's expiry fail the read.
// A read left by the limit keeps going and hands its frame to the next one.
asio::awaitable<Result<std::string>> AddressSocket::Impl::read(std::chrono::milliseconds limit) {
    if (co_await cancelled()) co_return unavailable<std::string>();
    asio::steady_timer timer(co_await asio::this_coro::executor, limit);
    while (true) {
        auto outcome = co_await (frame_or_nothing(connection) || timer.async_wait(as_result));
        if (outcome.index() != 0) co_return unavailable<std::string>();
        auto& frame = std::get<0>(outcome);
        if (!frame) co_return unavailable<std::string>();
        using Kind = relay::RelayFrame::Kind;
        if (frame->kind == Kind::ping || frame->kind == Kind::pong) continue;
        if (frame->kind != Kind::text || frame->bytes.size() > address_reply_limit) co_return unavailable<std::string>();
        co_return std::move(frame->bytes);
    }
}

}  // namespace ruvo::hosting
