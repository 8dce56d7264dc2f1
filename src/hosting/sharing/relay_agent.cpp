#include "hosting/sharing/relay_agent.hpp"

#include <mutex>

namespace ruvo::hosting {
namespace {

class MissingRelayAgent final : public RelayAgent {
public:
    boost::asio::awaitable<Result<std::unique_ptr<RegisteredRelay>>> register_with_relay(relay::RelayConfig) override {
        co_return fail("The relay agent is not available in this build.");
    }
    boost::asio::awaitable<Result<void>> relay_agent_loop(std::unique_ptr<RegisteredRelay>, relay::RelayConfig,
                                                          core::StopReceiver) override {
        co_return fail("The relay agent is not available in this build.");
    }
};

std::mutex agent_mutex;
std::shared_ptr<RelayAgent>& installed_agent() {
    static std::shared_ptr<RelayAgent> agent = std::make_shared<MissingRelayAgent>();
    return agent;
}

}  // namespace

void set_relay_agent(std::shared_ptr<RelayAgent> agent) {
    std::lock_guard lock(agent_mutex);
    installed_agent() = agent ? std::move(agent) : std::make_shared<MissingRelayAgent>();
}

std::shared_ptr<RelayAgent> relay_agent() {
    std::lock_guard lock(agent_mutex);
    return installed_agent();
}

}  // namespace ruvo::hosting
