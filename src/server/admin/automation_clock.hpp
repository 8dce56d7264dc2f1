#pragma once
// The clocks the automation waits and plans by. The scheduler and the consistent backup take it
// injected, so that a test can run minutes of waiting in no time.

#include <chrono>
#include <memory>

#include <boost/asio/awaitable.hpp>

namespace ruvo::server {

class AutomationClock {
public:
    virtual ~AutomationClock() = default;
    // For intervals and time limits; never goes back.
    virtual std::chrono::steady_clock::time_point now() = 0;
    // For daily times, read as local wall time.
    virtual std::chrono::system_clock::time_point wall_now() = 0;
    virtual boost::asio::awaitable<void> sleep(std::chrono::milliseconds duration) = 0;
};

// steady_clock, the system time and a timer on the awaiting task's executor.
std::shared_ptr<AutomationClock> system_automation_clock();

}  // namespace ruvo::server
