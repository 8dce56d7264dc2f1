#pragma once
// A time limit on one step of a connection. Cancelling a WebSocket operation is not safe, so a
// step that runs out of time is ended by `expire` (which closes the socket) and then reported as
// timed out; the step itself is always awaited to its end.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/system/error_code.hpp>

#include "core/result.hpp"

namespace ruvo::relay {

class StepDeadline {
public:
    // `expire` runs on `strand`, where the step's coroutine runs too.
    StepDeadline(const boost::asio::any_io_executor& strand, std::chrono::milliseconds limit, std::function<void()> expire)
        : timer_(strand, limit) {
        timer_.async_wait([state = state_, expire = std::move(expire)](const boost::system::error_code& error) {
            // A wait that ended just before the step did may still be queued: it must do nothing.
            if (error || state->disarmed) return;
            state->fired = true;
            expire();
        });
    }
    StepDeadline(const StepDeadline&) = delete;
    StepDeadline& operator=(const StepDeadline&) = delete;
    ~StepDeadline() {
        state_->disarmed = true;
        timer_.cancel();
    }

    bool expired() const { return state_->fired; }

private:
    struct State {
        bool fired = false;
        bool disarmed = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
    boost::asio::steady_timer timer_;
};

// An operating system's failure in the wording of every other one; other errors as they read.
inline std::string error_text(const boost::system::error_code& error) {
    if (error.category() == boost::system::system_category()) return os_error_text(error.value());
    return error.message();
}

}  // namespace ruvo::relay
