#pragma once
// A relay agent whose registrations and loops the test steps through: each registration waits
// at a gate of its own until the test opens it with an outcome, and each loop runs until the
// session stops it or the test drops the relay's connection.

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "core/stop_signal.hpp"
#include "hosting/sharing/relay_agent.hpp"
#include "support/wait_until.hpp"

namespace ruvo::hosting::testing {

class ScriptedRelayAgent final : public RelayAgent {
public:
    struct Gate {
        core::StopSender open;
        core::StopReceiver opened;
        std::optional<std::string> error;  // set before opening: the registration fails
    };

    boost::asio::awaitable<Result<std::unique_ptr<RegisteredRelay>>> register_with_relay(
        relay::RelayConfig config) override {
        std::shared_ptr<Gate> gate;
        {
            std::lock_guard lock(mutex_);
            registrations_.push_back(config);
            auto [open, opened] = core::make_stop_signal();
            gate = std::make_shared<Gate>(Gate{open, opened, std::nullopt});
            gates_.push_back(gate);
        }
        co_await gate->opened.stopped();
        std::lock_guard lock(mutex_);
        if (gate->error) co_return fail(*gate->error);
        co_return std::make_unique<Registered>(released_);
    }

    boost::asio::awaitable<Result<void>> relay_agent_loop(std::unique_ptr<RegisteredRelay>, relay::RelayConfig,
                                                          core::StopReceiver stop) override {
        using namespace boost::asio::experimental::awaitable_operators;
        std::unique_lock lock(mutex_);
        ++loops_;
        core::StopReceiver dropped = drop_.second;
        lock.unlock();
        auto ended = co_await (stop.stopped() || dropped.stopped());
        if (ended.index() == 1) co_return fail("the relay closed the control connection");
        co_return Result<void>{};
    }

    // Opens the n-th registration's gate (0 = the first), accepted or failed.
    void open(std::size_t n, std::optional<std::string> error = std::nullopt) {
        ASSERT_TRUE(test::wait_until([&] { return registrations() > n; }));
        std::lock_guard lock(mutex_);
        gates_[n]->error = std::move(error);
        gates_[n]->open.send(true);
    }
    // Registrations still waiting at their gate.
    std::size_t waiting() const {
        std::lock_guard lock(mutex_);
        std::size_t n = 0;
        for (const auto& gate : gates_) n += gate->opened.waiting();
        return n;
    }
    // Accepted registrations whose connection was dropped again.
    int released() const { return released_->load(); }

    void drop_connection() { drop_.first.send(true); }

    std::size_t registrations() const {
        std::lock_guard lock(mutex_);
        return registrations_.size();
    }
    relay::RelayConfig registration(std::size_t n) const {
        std::lock_guard lock(mutex_);
        return registrations_.at(n);
    }
    int loops() const {
        std::lock_guard lock(mutex_);
        return loops_;
    }

private:
    class Registered final : public RegisteredRelay {
    public:
        explicit Registered(std::shared_ptr<std::atomic<int>> released) : released_(std::move(released)) {}
        ~Registered() override { ++*released_; }

    private:
        std::shared_ptr<std::atomic<int>> released_;
    };

    std::shared_ptr<std::atomic<int>> released_ = std::make_shared<std::atomic<int>>(0);
    mutable std::mutex mutex_;
    std::vector<relay::RelayConfig> registrations_;
    std::deque<std::shared_ptr<Gate>> gates_;
    int loops_ = 0;
    std::pair<core::StopSender, core::StopReceiver> drop_ = core::make_stop_signal();
};

}  // namespace ruvo::hosting::testing
