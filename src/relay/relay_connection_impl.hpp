/*
 * Turns the events of a WebSocket stream into RelayFrames and its operations into awaitables that
 * give an error code. start_read begins one message read; control frames met on the way come
 * through the callback, and finish_read reports the message, the end or the error. Both paths meet
 * in deliver, which picks the sink or the queue. The flags and the count have no lock and rely on
 * all of this running on the strand, and configure must come before the first read.
 */
#pragma once
// The inside of a RelayConnection: the frame hand-over shared by both kinds of stream, and the
// Beast WebSocket over a plain or a TLS socket. Private to the relay library.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "core/strand_queue.hpp"
#include "relay/relay_connection.hpp"
#include "relay/step_deadline.hpp"

namespace ruvo::relay {

// Holds what does not depend on the stream type, so the handle can work through the virtual calls
// alone. An object must be owned by a shared_ptr, because aborter and start_read take their
// pointers from it.
struct RelayConnection::Impl : std::enable_shared_from_this<RelayConnection::Impl> {
    explicit Impl(const boost::asio::any_io_executor& on) : strand(on), frames(on) {}
    virtual ~Impl() = default;

    boost::asio::any_io_executor strand;
    core::StrandQueue<RelayFrame> frames;
    std::size_t queued = 0;  // frames pushed and not yet taken by next_frame
    // While this is set, frames bypass the queue and its count; frames queued earlier stay there
    // for next_frame.
    std::function<void(RelayFrame)> sink;
    // The WebSocket stream allows one read at a time, and this flag keeps a second from starting.
    bool reading = false;
    bool finished = false;     // an end or an error was delivered: nothing more to read
    bool peer_closed = false;  // the peer's close frame came: ours would only fail
    // As a member of the base it is destroyed after the derived class's stream, which may refer to
    // it until then.
    std::shared_ptr<void> keep_alive;  // what the stream refers to (a TLS context)
    std::optional<SendDeadline> sends;  // made once the connection is shared

    void deliver(RelayFrame frame) {
        if (sink) {
            sink(std::move(frame));
            return;
        }
        ++queued;
        frames.push(std::move(frame));
    }

    virtual void start_read() = 0;
    virtual boost::asio::awaitable<boost::system::error_code> write(boost::asio::const_buffer bytes, bool binary) = 0;
    virtual boost::asio::awaitable<boost::system::error_code> ping() = 0;
    virtual boost::asio::awaitable<boost::system::error_code> close_frame() = 0;
    virtual void close_socket() = 0;

    SendDeadline& send_deadline() {
        // Built on first use because weak_from_this gives an empty pointer inside the constructor,
        // and the aborter would then close nothing.
        if (!sends) sends.emplace(strand, aborter());
        return *sends;
    }

    // For a step's deadline: closes the socket unless the connection is gone already.
    std::function<void()> aborter() {
        // The pointer is weak because sends keeps such a closure inside the object itself; a
        // shared one would form a cycle and the connection would never be freed.
        return [weak = weak_from_this()] {
            if (auto self = weak.lock()) self->close_socket();
        };
    }
};

// The end of a read: a clean end of the peer's stream, or an error worth its text.
inline bool is_end_of_stream(const boost::system::error_code& error) {
    namespace ws = boost::beast::websocket;
    // A peer that drops TCP without a close frame, or TLS without its closing message, counts as a
    // clean end too, so Kind::end does not prove a WebSocket close took place.
    return error == ws::error::closed || error == boost::asio::error::eof ||
           error == boost::asio::ssl::error::stream_truncated;
}

// Next is the layer under the WebSocket; the extra constructor arguments go to it, such as the TLS
// context for an SSL stream.
template <class Next>
struct BeastConnection final : RelayConnection::Impl {
    template <class... Args>
    explicit BeastConnection(const boost::asio::any_io_executor& on, Args&&... next_args)
        : Impl(on), ws(on, std::forward<Args>(next_args)...) {}

    boost::beast::websocket::stream<Next> ws;
    boost::beast::flat_buffer buffer{RELAY_WS_LIMITS.max_message};

    void configure(const RelayWsLimits& limits) {
        namespace ws_ns = boost::beast::websocket;
        // The cap follows the message limit of this connection: a smaller buffer would make a
        // permitted message fail for lack of room.
        buffer = boost::beast::flat_buffer(limits.max_message);
        ws.read_message_max(limits.max_message);
        ws.auto_fragment(limits.auto_fragment);
        ws.write_buffer_bytes(limits.write_buffer);
        // The stream's own handshake and idle timers are off and it sends no keep-alive pings, so
        // time limits come from the deadlines alone and a silent peer is not dropped here.
        ws.set_option(ws_ns::stream_base::timeout{ws_ns::stream_base::none(), ws_ns::stream_base::none(), false});
        // The callback is stored in ws, a member of this object, so the plain pointer cannot
        // outlive it, while a shared one would be a cycle.
        ws.control_callback([this](ws_ns::frame_type kind, boost::beast::string_view payload) {
            using Kind = RelayFrame::Kind;
            // The read that meets a close frame then fails with error::closed, so a closing peer
            // produces two frames: Kind::close and after it Kind::end.
            if (kind == ws_ns::frame_type::close) peer_closed = true;
            const Kind as = kind == ws_ns::frame_type::ping ? Kind::ping
                            : kind == ws_ns::frame_type::pong ? Kind::pong
                                                              : Kind::close;
            deliver(RelayFrame{as, std::string(payload)});
        });
    }

    void start_read() override {
        if (reading || finished) return;
        reading = true;
        // A read appends to the buffer, so without this the previous message would stand in front
        // of the next.
        buffer.clear();
        // The pending read owns a share of the connection, which is why dropping a handle has to
        // close the socket explicitly.
        auto self = std::static_pointer_cast<BeastConnection>(shared_from_this());
        ws.async_read(buffer, boost::asio::bind_executor(strand, [self](const boost::system::error_code& error, std::size_t) {
            // Cleared before the delivery, so that a sink calling read_more from inside gets its
            // next read instead of being turned away by the guard.
            self->reading = false;
            self->finish_read(error);
        }));
    }

    void finish_read(const boost::system::error_code& error) {
        using Kind = RelayFrame::Kind;
        if (!error) {
            const Kind kind = ws.got_text() ? Kind::text : Kind::binary;
            deliver(RelayFrame{kind, boost::beast::buffers_to_string(buffer.data())});
            return;
        }
        // Set before the delivery, so a sink that asks for more from inside starts no read on a
        // dead stream.
        finished = true;
        if (is_end_of_stream(error)) {
            deliver(RelayFrame{Kind::end, {}});
        } else {
            deliver(RelayFrame{Kind::error, error.message()});
        }
    }

    boost::asio::awaitable<boost::system::error_code> write(boost::asio::const_buffer bytes, bool binary) override {
        // The stream remembers this setting between messages, so it is set before each write;
        // writes must not overlap.
        ws.binary(binary);
        auto [error, written] = co_await ws.async_write(bytes, boost::asio::as_tuple(boost::asio::use_awaitable));
        (void)written;
        co_return error;
    }

    boost::asio::awaitable<boost::system::error_code> ping() override {
        const boost::beast::websocket::ping_data empty;
        auto [error] = co_await ws.async_ping(empty, boost::asio::as_tuple(boost::asio::use_awaitable));
        co_return error;
    }

    boost::asio::awaitable<boost::system::error_code> close_frame() override {
        const boost::beast::websocket::close_reason no_code;  // a close frame without a status code
        auto [error] = co_await ws.async_close(no_code, boost::asio::as_tuple(boost::asio::use_awaitable));
        co_return error;
    }

    void close_socket() override {
        boost::system::error_code ignored;
        // Closes TCP directly under either kind of stream, with no TLS or WebSocket farewell, and
        // pending operations then end with an error. An abort and a deadline may both come here,
        // so an error from closing again is dropped.
        boost::beast::get_lowest_layer(ws).close(ignored);
    }
};

using PlainConnection = BeastConnection<boost::asio::ip::tcp::socket>;
using TlsConnection = BeastConnection<boost::asio::ssl::stream<boost::asio::ip::tcp::socket>>;

}  // namespace ruvo::relay
