#pragma once
// One player's way through the relay: a TCP connection to the local server and a data connection
// to the relay naming the player's connection id, with the bytes copied between them one read at
// a time (a read of the local server is one binary frame) until either side ends, the stream
// falls idle, or the session stops.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "core/result.hpp"
#include "core/stop_signal.hpp"
#include "relay/relay_config.hpp"
#include "relay/relay_connection.hpp"
#include "relay/relay_times.hpp"

namespace ruvo::relay {

inline constexpr std::size_t relay_read_size = 16384;

// 127.0.0.1:`port` within `limit`, on the awaiting coroutine's executor.
boost::asio::awaitable<Result<boost::asio::ip::tcp::socket>> connect_local_server(std::uint16_t port,
                                                                                  std::chrono::milliseconds limit);

// To be awaited on a strand; the data connection is opened there.
boost::asio::awaitable<Result<void>> relay_stream_task(RelayConfig config, std::string connection_id,
                                                       core::StopReceiver stop, RelayTimes times = {});

// Both connections on the awaiting coroutine's strand. Nothing after a clean end (stop, either
// side's end, the relay's close), which shuts the local side down and closes the data
// connection; after a failure both are dropped as they are.
boost::asio::awaitable<Result<void>> pump_relay_stream(boost::asio::ip::tcp::socket& local, RelayConnection& data,
                                                       core::StopReceiver stop, RelayTimes times = {});

}  // namespace ruvo::relay
