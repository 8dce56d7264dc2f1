/*
 * Adapts the relay library's registration and agent loop to the interface the sharing session
 * drives, and holds the one installed agent for the process. The connection made by registering
 * travels to the loop inside a RegisteredControl, which callers see only as an opaque handle.
 */
#include "hosting/sharing/relay_agent.hpp"

#include <mutex>

#include "relay/relay_agent.hpp"

namespace ruvo::hosting {
namespace tunnel_agent_detail {

class RegisteredControl final : public RegisteredRelay {
public:
    explicit RegisteredControl(relay::RelayConnection registered) : control(std::move(registered)) {}
    relay::RelayConnection control;
};

// The relay's own agent: the registration and the loop of src/relay.
class TunnelAgent final : public RelayAgent {
public:
    boost::asio::awaitable<Result<std::unique_ptr<RegisteredRelay>>> register_with_relay(
        relay::RelayConfig config) override {
        auto control = co_await relay::register_with_relay(std::move(config));
        if (!control) co_return fail(std::move(control.error()));
        co_return std::make_unique<RegisteredControl>(std::move(*control));
    }
    boost::asio::awaitable<Result<void>> relay_agent_loop(std::unique_ptr<RegisteredRelay> registered,
                                                          relay::RelayConfig config,
                                                          core::StopReceiver stop) override {
        // The cast is unchecked, so the handle must come from this class's own
        // register_with_relay. A session meets this by using one agent for both calls.
        auto& control = static_cast<RegisteredControl&>(*registered);
        co_return co_await relay::relay_agent_loop(std::move(control.control), std::move(config), std::move(stop));
    }
};

}  // namespace tunnel_agent_detail

namespace {

using tunnel_agent_detail::TunnelAgent;

std::mutex agent_mutex;
std::shared_ptr<RelayAgent>& installed_agent() {
    static std::shared_ptr<RelayAgent> agent = std::make_shared<TunnelAgent>();
    return agent;
}

}  // namespace

void set_relay_agent(std::shared_ptr<RelayAgent> agent) {
    std::lock_guard lock(agent_mutex);
    // Null installs a fresh default agent, so relay_agent() never returns null.
    installed_agent() = agent ? std::move(agent) : std::make_shared<TunnelAgent>();
}

// Returns a shared pointer by value: a session keeps the agent it started with even when another
// is installed meanwhile.
std::shared_ptr<RelayAgent> relay_agent() {
    std::lock_guard lock(agent_mutex);
    return installed_agent();
}

}  // namespace ruvo::hosting
