#pragma once
// One WebSocket connection to the relay (ws or wss), with the relay's limits: messages and frames
// of at most 16384 bytes, no fragmentation of what is sent, TCP no-delay.
//
// A connection lives on a strand of its own and is used only from a coroutine running there
// (`executor()`). Reads are never cancelled, since a cancelled WebSocket read loses bytes: a
// read started for `next_frame()` keeps going when the wait gives up, and its frame is handed to
// the next call. Pings of the peer are answered by the WebSocket layer as they are read.
// Dropping the last handle, or `abort()`, closes the socket at once.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "core/result.hpp"

namespace ruvo::relay {

// The WebSocket settings of every relay connection, control and data alike.
struct RelayWsLimits {
    std::size_t max_message = 16384;
    std::size_t max_frame = 16384;  // frames are never larger than the message limit here
    std::size_t read_buffer = 16384;
    std::size_t write_buffer = 16384;
    // One frame of at most 16384 bytes is in flight at a time, so the queue stays below this.
    std::size_t max_write_buffer = 49152;
    bool auto_fragment = false;
    bool no_delay = true;
};
inline constexpr RelayWsLimits RELAY_WS_LIMITS{};
inline constexpr std::size_t relay_message_limit = RELAY_WS_LIMITS.max_message;

// What the time-out of any bounded step of the tunnel reads.
inline constexpr std::string_view timed_out_text = "deadline has elapsed";

struct RelayFrame {
    enum class Kind { text, binary, ping, pong, close, end, error };
    Kind kind = Kind::end;
    std::string bytes;  // a message's or a control frame's payload; the reason of an error
};

class RelayConnection {
public:
    struct Impl;

    RelayConnection() = default;  // no connection
    explicit RelayConnection(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
    RelayConnection(RelayConnection&&) noexcept = default;
    RelayConnection& operator=(RelayConnection&& other) noexcept;
    RelayConnection(const RelayConnection&) = delete;
    RelayConnection& operator=(const RelayConnection&) = delete;
    ~RelayConnection();

    explicit operator bool() const { return impl_ != nullptr; }
    const boost::asio::any_io_executor& executor() const;

    // The next frame: a message, a control frame of the peer, or the connection's end or error.
    // Cancelling the wait gives nothing (and loses nothing); the caller's coroutine must not
    // throw on cancellation.
    boost::asio::awaitable<std::optional<RelayFrame>> next_frame();

    // Frames go to `sink` from now on instead of `next_frame()`, one read at a time: after a
    // message, an end or an error nothing more is read until `read_more()`. Called on the strand.
    void deliver_to(std::function<void(RelayFrame)> sink);
    void read_more();

    // Each send is bounded by `limit`: on expiry the connection is aborted and the result is
    // `timed_out_text`; a failure gives the WebSocket layer's text.
    boost::asio::awaitable<Result<void>> send_text(std::string text, std::chrono::milliseconds limit);
    boost::asio::awaitable<Result<void>> send_binary(std::span<const std::uint8_t> bytes, std::chrono::milliseconds limit);
    boost::asio::awaitable<Result<void>> send_ping(std::chrono::milliseconds limit);
    // A close frame without a status code; the outcome is not reported.
    boost::asio::awaitable<void> close(std::chrono::milliseconds limit);

    // Closes the socket; every pending step ends with an error.
    void abort();

private:
    std::shared_ptr<Impl> impl_;
};

// Opens `url` (ws or wss; wss with the certificate and host name checked, trusting the
// endpoints record's extra CA file too, and its host map applied) on `strand`; resolution, TCP,
// TLS and the WebSocket handshake share the one limit. To be awaited on `strand`.
// Other WebSocket peers of the same kind may give limits of their own.
boost::asio::awaitable<Result<RelayConnection>> open_relay_connection(std::string url, std::chrono::milliseconds limit,
                                                                      boost::asio::any_io_executor strand,
                                                                      RelayWsLimits limits = RELAY_WS_LIMITS);

}  // namespace ruvo::relay
