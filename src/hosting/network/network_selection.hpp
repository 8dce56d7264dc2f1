#pragma once
// One run of the network check: the direct listener, a router mapping (or the player's own
// forwarding), the address service's outside check and this PC's probe, then keeping the
// direct path announced until the run's stop signal or a change ends it. Everything the run
// finds goes to `NetworkState`; only the run whose signal is still installed writes its end.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/udp.hpp>
#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "core/stop_signal.hpp"
#include "hosting/network/network_preference.hpp"
#include "hosting/network/upnp_mapping.hpp"

namespace ruvo::hosting {
struct NetworkState;
}

namespace ruvo::hosting::network {

// One times record; tests shrink it.
struct NetworkCheckTimes {
    std::chrono::milliseconds upnp_limit{8000};
    std::chrono::milliseconds after_failed_outside_check{5000};
    std::chrono::milliseconds after_failed_clear{120000};
    std::chrono::milliseconds before_next_method{5000};
    std::chrono::milliseconds keep_period{45000};
    std::chrono::milliseconds after_clearing{30000};
};

// What a run reaches outside itself. The address service answers an operation and a name with
// the reply's data or an error text.
struct NetworkCheckServices {
    std::function<boost::asio::awaitable<Result<nlohmann::json>>(std::string operation, std::string name)> address_service;
    std::function<Result<Preference>()> load_preference;
    // The maker's service address, port 25565: a UDP connect to it names the local interface.
    // The maker's name server, port 53, for this PC's probe. None: unset, and the step that
    // needs it fails at once.
    std::optional<boost::asio::ip::udp::endpoint> service_address;
    std::optional<boost::asio::ip::udp::endpoint> name_server;
    std::uint16_t listener_port = direct_listener_port;
    UpnpDiscovery upnp_discovery;
    // This PC's check of the public name (host, challenge, port); empty: dns_and_gateway_probe
    // with `name_server`.
    std::function<boost::asio::awaitable<Result<void>>(std::string host, std::string challenge, std::uint16_t port)> probe;
    // Tests only: take a loopback local address as a private one.
    bool loopback_local_address = false;
};

struct NetworkRun {
    std::string host;
    std::uint16_t server_port = 0;
    core::StopReceiver stop;
};

// The private IPv4 address of the interface that leads to `service_address`; none gives the text
// of a failed connect.
Result<boost::asio::ip::address_v4> find_local_ipv4(std::optional<boost::asio::ip::udp::endpoint> service_address,
                                                    bool allow_loopback = false);

// True when `limit` passed, false when the stop came first (or had come already).
boost::asio::awaitable<bool> wait_or_stop(core::StopReceiver& stop, std::chrono::milliseconds limit);

// The request's outcome, or nothing when the stop came first.
boost::asio::awaitable<std::optional<Result<nlohmann::json>>> request_or_stop(const NetworkCheckServices& services, core::StopReceiver& stop,
                                                                              std::string operation, std::string name);

boost::asio::awaitable<Result<void>> network_selection(std::shared_ptr<NetworkState> state, NetworkRun run, NetworkCheckServices services,
                                                       NetworkCheckTimes times = {});

}  // namespace ruvo::hosting::network

namespace ruvo::hosting::network {

// Awaits the run; then, only while `own` is still the installed signal, takes it out and, on an
// error, writes "tunnel" with the error text.
boost::asio::awaitable<void> network_selection_task(std::shared_ptr<NetworkState> state, NetworkRun run, core::StopSender own,
                                                    NetworkCheckServices services, NetworkCheckTimes times);

// Every start of sharing: raises the old run's signal, installs a new one (methods cleared, mode
// "tunnel"; the message and `direct_ready` stay) and starts a run for `host` beside the tunnel;
// returns at once.
void start_network_selection(std::shared_ptr<NetworkState> state, std::string host, std::uint16_t server_port, NetworkCheckServices services,
                             NetworkCheckTimes times = {});

}  // namespace ruvo::hosting::network
