/*
 * Supplies the production clock: real steady and wall time, and a sleep that suspends the awaiting
 * coroutine instead of blocking its thread.
 */
#include "server/admin/automation_clock.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace ruvo::server {
namespace {

class SystemAutomationClock final : public AutomationClock {
public:
    std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
    std::chrono::system_clock::time_point wall_now() override { return std::chrono::system_clock::now(); }
    boost::asio::awaitable<void> sleep(std::chrono::milliseconds duration) override {
        // The timer lives in the coroutine's frame because destroying it would cancel the wait.
        boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, duration);
        co_await timer.async_wait(boost::asio::use_awaitable);
    }
};

}  // namespace

std::shared_ptr<AutomationClock> system_automation_clock() {
    return std::make_shared<SystemAutomationClock>();
}

}  // namespace ruvo::server
