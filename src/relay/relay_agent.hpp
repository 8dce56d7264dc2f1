#pragma once
// The relay agent: it registers the local server's play name at the relay over one control
// connection, then serves the relay's requests for player streams until it is told to stop or
// something goes wrong. Its error texts are for logs; callers show a message of their own.
//
//     auto control = co_await relay::register_with_relay(config);
//     if (!control) ...;  // control.error(): why
//     auto end = co_await relay::relay_agent_loop(std::move(*control), config, stop_receiver);
//
// Both are coroutines for any executor; they run their connections on strands of their own.
// Dropping either unfinished (a lost race against a stop) closes every connection it opened.

#include <boost/asio/awaitable.hpp>

#include "core/result.hpp"
#include "core/stop_signal.hpp"
#include "relay/relay_config.hpp"
#include "relay/relay_connection.hpp"
#include "relay/relay_times.hpp"

namespace ruvo::relay {

// Checks the record again, probes the local server, opens the control connection and registers
// there; the open connection once the relay said "ready".
boost::asio::awaitable<Result<RelayConnection>> register_with_relay(RelayConfig config, RelayTimes times = {});

// Serves the registered control connection: heartbeats, the relay's pings, and one relay stream
// per "connect", at most 8 at a time. Returns after `stop` asks it to (nothing) or on the first
// failure (its text); either way its streams are ended and the control connection closed.
boost::asio::awaitable<Result<void>> relay_agent_loop(RelayConnection control, RelayConfig config,
                                                      core::StopReceiver stop, RelayTimes times = {});

inline constexpr std::size_t max_relay_streams = 8;

}  // namespace ruvo::relay
