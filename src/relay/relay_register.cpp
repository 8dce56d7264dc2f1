/*
 * Opens the agent's control connection: probes the local server, connects to the relay, sends the
 * register message and waits for the ready answer. `register_with_relay` makes a new strand and
 * runs the whole exchange on it, so the connection it returns belongs to that strand. The first
 * step that fails ends the sequence with its error.
 */
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/await_on.hpp"
#include "core/runtime_asio.hpp"
#include "relay/relay_agent.hpp"
#include "relay/relay_protocol.hpp"
#include "relay/relay_stream.hpp"
#include "relay/step_deadline.hpp"

namespace ruvo::relay {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

asio::awaitable<Result<RelayConnection>> register_on_strand(RelayConfig config, RelayTimes times) {
    if (auto valid = validate_relay_config(config); !valid) co_return fail(valid.error());
    const auto strand = co_await asio::this_coro::executor;
    // Nothing reaches the relay while the local server takes no connections.
    if (auto probe = co_await connect_local_server(config.local_port, times.connect); !probe) co_return fail(probe.error());
    auto connection = co_await open_relay_connection(config.url, times.connect, strand);
    if (!connection) co_return fail(connection.error());
    const RegisterMessage message{.host = config.host, .token = config.token};
    if (auto sent = co_await send_relay_message(*connection, message, times.control_send); !sent) co_return fail(sent.error());
    auto reply = co_await receive_relay_control(*connection, times.control_reply);
    if (!reply) co_return fail(reply.error());
    // A well-formed `connect` text is refused too: no player id can be served before the relay has
    // said ready.
    if (!std::holds_alternative<control::Ready>(*reply)) co_return fail(std::string("Relay did not accept registration"));
    co_return std::move(*connection);
}

}  // namespace

asio::awaitable<Result<tcp::socket>> connect_local_server(std::uint16_t port, std::chrono::milliseconds limit) {
    tcp::socket socket(co_await asio::this_coro::executor);
    // Declared after the socket, so it is destroyed and disarmed first, and `expire` cannot touch
    // a dead socket. Closing the socket makes a pending connect finish.
    const StepDeadline deadline(socket.get_executor(), limit, [&socket] {
        boost::system::error_code ignored;
        socket.close(ignored);
    });
    auto [error] = co_await socket.async_connect(tcp::endpoint(asio::ip::address_v4::loopback(), port),
                                                 asio::as_tuple(asio::use_awaitable));
    // Looked at before `error`: the close makes the connect report an abort, and the caller should
    // see the timeout instead.
    if (deadline.expired()) co_return fail(std::string(timed_out_text));
    if (error) co_return fail(error_text(error));
    co_return std::move(socket);
}

asio::awaitable<Result<RelayConnection>> register_with_relay(RelayConfig config, RelayTimes times) {
    const auto strand = asio::make_strand(core::runtime_executor());
    co_return co_await core::await_on(strand, register_on_strand(std::move(config), times));
}

}  // namespace ruvo::relay
