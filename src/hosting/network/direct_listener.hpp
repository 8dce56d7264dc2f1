#pragma once
// The direct path's TCP endpoint: answers this run's reachability probes with the challenge and
// pipes players who name the shared host to the local server on 127.0.0.1.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "core/stop_signal.hpp"

namespace ruvo::hosting::network {

inline constexpr std::size_t direct_listener_permits = 32;

void write_varint(std::vector<std::uint8_t>& out, std::uint32_t value);

// "probe-" + challenge + the play-domain suffix.
std::string probe_host_name(std::string_view challenge);

// The status packet (length, id 0, the JSON text with sorted keys) that names the challenge.
std::vector<std::uint8_t> probe_status_packet(std::string_view challenge);

struct DirectListenerSetup {
    std::string challenge;  // 32 lower-case hex digits, fixed for the run
    std::string host;       // the public play name players use
    std::uint16_t server_port = 0;
};

// Accepts until the run's stop or `own_stop` (the run ending the listener itself) changes, or
// accepting fails; then the listener is closed and every connection still served ends.
boost::asio::awaitable<void> run_direct_listener(boost::asio::ip::tcp::acceptor listener, DirectListenerSetup setup, core::StopReceiver run_stop,
                                                 core::StopReceiver own_stop);

}  // namespace ruvo::hosting::network
