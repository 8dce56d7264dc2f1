#pragma once
// The relay agent as the sharing session drives it: one registration at the relay, then the
// agent loop on the registered connection until it ends or the session's stop signal is set.
// The relay's own agent (src/relay) is installed by default; tests put a scripted one in its
// place to step the session through its phases.

#include <memory>

#include <boost/asio/awaitable.hpp>

#include "core/result.hpp"
#include "core/stop_signal.hpp"
#include "relay/relay_config.hpp"

namespace ruvo::hosting {

// A control connection the relay accepted; dropping it closes the connection.
class RegisteredRelay {
public:
    virtual ~RegisteredRelay() = default;
};

class RelayAgent {
public:
    virtual ~RelayAgent() = default;
    virtual boost::asio::awaitable<Result<std::unique_ptr<RegisteredRelay>>> register_with_relay(
        relay::RelayConfig config) = 0;
    // Serves the relay's players until the connection ends (an error) or `stop` is requested.
    virtual boost::asio::awaitable<Result<void>> relay_agent_loop(std::unique_ptr<RegisteredRelay> registered,
                                                                  relay::RelayConfig config,
                                                                  core::StopReceiver stop) = 0;
};

// None puts the relay's own agent back.
void set_relay_agent(std::shared_ptr<RelayAgent> agent);
std::shared_ptr<RelayAgent> relay_agent();

}  // namespace ruvo::hosting
