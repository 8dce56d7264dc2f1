#include "launch/basics/preparation.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/redirect_error.hpp>

#include "launch/basics/preparation_scope.hpp"

namespace ruvo::launch {

// A wake-up any thread may send and one coroutine awaits; a send before the await is kept.
using PreparationWakeup = boost::asio::experimental::concurrent_channel<void(boost::system::error_code)>;

// LAUNCH_PREPARATION: the generation, the running scopes per generation and the cancels waiting
// for them, under one mutex. Each generation has a stop source, requested by the cancel that ends
// it; that request is the broadcast every scope of the generation watches.
class PreparationRegistry {
public:
    static PreparationRegistry& instance() {
        static PreparationRegistry registry;
        return registry;
    }

    std::uint64_t current() {
        std::lock_guard lock(mutex_);
        return generation_;
    }

    std::optional<LaunchStop> enter(std::optional<std::uint64_t> requested) {
        std::lock_guard lock(mutex_);
        if (requested && *requested != generation_) return std::nullopt;
        ++active_[generation_];
        return LaunchStop(generation_, stop_.get_token());
    }

    void leave(std::uint64_t generation) {
        std::vector<std::shared_ptr<PreparationWakeup>> woken;
        {
            std::lock_guard lock(mutex_);
            const auto found = active_.find(generation);
            if (found != active_.end() && --found->second == 0) active_.erase(found);
            woken.swap(waiting_cancels_);
        }
        for (const auto& wakeup : woken) wakeup->try_send(boost::system::error_code{});
    }

    std::uint64_t advance() {
        std::lock_guard lock(mutex_);
        const std::uint64_t old = generation_++;
        stop_.request_stop();
        stop_ = std::stop_source{};
        return old;
    }

    // Registers `wakeup` for the next scope end and answers true while a scope of `old` or an
    // older generation runs; both under the lock, so an end between the look and the wait still
    // reaches the waiter.
    bool wait_needed(std::uint64_t old, const std::shared_ptr<PreparationWakeup>& wakeup) {
        std::lock_guard lock(mutex_);
        if (active_.empty() || active_.begin()->first > old) return false;
        waiting_cancels_.push_back(wakeup);
        return true;
    }

    std::size_t active_under(std::uint64_t generation) {
        std::lock_guard lock(mutex_);
        const auto found = active_.find(generation);
        return found == active_.end() ? 0 : found->second;
    }

private:
    std::mutex mutex_;
    std::uint64_t generation_ = 0;
    std::stop_source stop_;
    std::map<std::uint64_t, std::size_t> active_;
    std::vector<std::shared_ptr<PreparationWakeup>> waiting_cancels_;
};

Result<void> check_launch_cancelled(const LaunchStop& stop) {
    if (stop.cancelled()) return launch_cancelled();
    return {};
}

std::uint64_t begin_launch_preparation() { return PreparationRegistry::instance().current(); }

std::uint64_t current_preparation_generation() { return PreparationRegistry::instance().current(); }

std::size_t active_preparation_scopes(std::uint64_t generation) {
    return PreparationRegistry::instance().active_under(generation);
}

std::optional<PreparationRegistration> PreparationRegistration::enter(std::optional<std::uint64_t> requested) {
    std::optional<LaunchStop> stop = PreparationRegistry::instance().enter(requested);
    if (!stop) return std::nullopt;
    return PreparationRegistration(std::move(*stop));
}

PreparationRegistration::PreparationRegistration(PreparationRegistration&& other) noexcept
    : stop_(other.stop_), active_(std::exchange(other.active_, false)) {}

PreparationRegistration::~PreparationRegistration() {
    if (active_) PreparationRegistry::instance().leave(*stop_.generation());
}

namespace preparation_wake_detail {

// A named type rather than a lambda: it is a member of a coroutine frame.
struct WakeOnStop {
    std::shared_ptr<PreparationWakeup> wakeup;
    void operator()() const { wakeup->try_send(boost::system::error_code{}); }
};

}  // namespace preparation_wake_detail

boost::asio::awaitable<void> wait_for_launch_stop(LaunchStop stop) {
    auto wakeup = std::make_shared<PreparationWakeup>(co_await boost::asio::this_coro::executor, 1);
    // Runs at once when the stop was requested already, so no request is missed.
    std::stop_callback<preparation_wake_detail::WakeOnStop> on_stop(stop.token(), preparation_wake_detail::WakeOnStop{wakeup});
    boost::system::error_code error;
    while (!stop.cancelled()) {
        co_await wakeup->async_receive(boost::asio::redirect_error(boost::asio::use_awaitable, error));
        if (error) co_return;  // the race cancelled the watcher: the work won
    }
}

boost::asio::awaitable<void> cancel_launch_preparation() {
    auto& registry = PreparationRegistry::instance();
    const std::uint64_t old = registry.advance();
    const auto executor = co_await boost::asio::this_coro::executor;
    for (;;) {
        auto wakeup = std::make_shared<PreparationWakeup>(executor, 1);
        if (!registry.wait_needed(old, wakeup)) co_return;
        boost::system::error_code error;
        co_await wakeup->async_receive(boost::asio::redirect_error(boost::asio::use_awaitable, error));
    }
}

}  // namespace ruvo::launch
