#pragma once
// The relay agent as the sharing session drives it: one registration at the relay, then the
// agent loop on the registered connection until it ends or the session's stop signal is set.
// The session reaches the agent through this seam, which start-up fills with the relay's agent;
// until then every registration fails, so a start ends in "error" rather than a pretend success.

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

void set_relay_agent(std::shared_ptr<RelayAgent> agent);
std::shared_ptr<RelayAgent> relay_agent();

}  // namespace ruvo::hosting
