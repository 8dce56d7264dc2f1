/*
 * Serves one player: connects to the local server, opens a data connection, names the player's
 * connection id and, once the relay answers ready, hands both connections to `pump_relay_stream`.
 * A failed step returns its error at once. Both connections are locals of this coroutine, so they
 * outlive the pump, which takes them by reference.
 */
#include <boost/asio/this_coro.hpp>

#include "relay/relay_protocol.hpp"
#include "relay/relay_stream.hpp"
#include "relay/step_deadline.hpp"

namespace ruvo::relay {

namespace asio = boost::asio;
using asio::ip::tcp;

asio::awaitable<Result<void>> relay_stream_task(RelayConfig config, std::string connection_id, core::StopReceiver stop,
                                                RelayTimes times) {
    co_await asio::this_coro::throw_if_cancelled(false);
    auto local = co_await connect_local_server(config.local_port, times.connect);
    if (!local) co_return fail(local.error());
    boost::system::error_code error;
    // Turns off Nagle's algorithm, so small writes to the local server are not held back to be
    // merged.
    local->set_option(tcp::no_delay(true), error);
    if (error) co_return fail(error_text(error));
    auto data = co_await open_relay_connection(config.url, times.connect, co_await asio::this_coro::executor);
    if (!data) co_return fail(data.error());
    const DataMessage message{.host = config.host, .token = config.token, .id = std::move(connection_id)};
    if (auto sent = co_await send_relay_message(*data, message, times.control_send); !sent) co_return fail(sent.error());
    auto reply = co_await receive_relay_control(*data, times.control_reply);
    if (!reply) co_return fail(reply.error());
    if (!std::holds_alternative<control::Ready>(*reply)) co_return fail(std::string("Data request rejected"));
    co_return co_await pump_relay_stream(*local, *data, std::move(stop), times);
}

}  // namespace ruvo::relay
