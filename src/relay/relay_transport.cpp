/*
 * Sends agent messages and receives control texts over a relay connection. Sending passes the time
 * limit on to the connection, while receiving races the next frame against a timer.
 */
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "relay/relay_protocol.hpp"

namespace ruvo::relay {
namespace {

namespace asio = boost::asio;

// The race below may cancel this wait; the frame it would have had stays for the next one.
asio::awaitable<std::optional<RelayFrame>> frame_or_nothing(RelayConnection& connection) {
    co_await asio::this_coro::throw_if_cancelled(false);
    co_return co_await connection.next_frame();
}

}  // namespace

asio::awaitable<Result<void>> send_relay_message(RelayConnection& connection, const AgentMessage& message,
                                                 std::chrono::milliseconds limit) {
    co_return co_await connection.send_text(write_agent_message(message), limit);
}

asio::awaitable<Result<Control>> receive_relay_control(RelayConnection& connection, std::chrono::milliseconds limit) {
    using namespace asio::experimental::awaitable_operators;
    asio::steady_timer timer(co_await asio::this_coro::executor, limit);
    auto outcome = co_await (frame_or_nothing(connection) || timer.async_wait(asio::use_awaitable));
    // Index 0 is the frame and index 1 the timer; whichever finishes first cancels the other.
    if (outcome.index() != 0) co_return fail(std::string(timed_out_text));
    const std::optional<RelayFrame>& frame = std::get<0>(outcome);
    // The size is checked before parsing: 2048 bytes still pass, 2049 do not. No frame at all, or
    // one of another kind such as a close, gives the same error.
    if (!frame || frame->kind != RelayFrame::Kind::text || frame->bytes.size() > max_control_text) {
        co_return fail(std::string(bounded_control_text));
    }
    co_return read_relay_control(frame->bytes);
}

}  // namespace ruvo::relay
