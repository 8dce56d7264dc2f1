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

// The limit of the sends of one connection, which come one at a time and many times a second: one
// timer follows the latest deadline instead of a timer per send, so a send costs no timer
// system calls. `expire` runs only while a send is under way, on the connection's executor.
class SendDeadline {
public:
    SendDeadline(const boost::asio::any_io_executor& executor, std::function<void()> expire)
        : state_(std::make_shared<State>(executor, std::move(expire))) {}
    SendDeadline(const SendDeadline&) = delete;
    SendDeadline& operator=(const SendDeadline&) = delete;
    ~SendDeadline() { state_->timer.cancel(); }

    void begin(std::chrono::milliseconds limit) {
        state_->busy = true;
        state_->expired = false;
        state_->deadline = std::chrono::steady_clock::now() + limit;
        if (!state_->armed) arm(state_);
    }
    // True when the send ran out of time (and the connection was closed for it).
    bool end() {
        state_->busy = false;
        return state_->expired;
    }

private:
    struct State {
        State(const boost::asio::any_io_executor& executor, std::function<void()> on_expiry)
            : timer(executor), expire(std::move(on_expiry)) {}
        boost::asio::steady_timer timer;
        std::function<void()> expire;
        std::chrono::steady_clock::time_point deadline;
        bool armed = false;
        bool busy = false;
        bool expired = false;
    };

    static void arm(const std::shared_ptr<State>& state) {
        state->armed = true;
        state->timer.expires_at(state->deadline);
        state->timer.async_wait([state](const boost::system::error_code& error) {
            state->armed = false;
            if (error || !state->busy) return;
            if (std::chrono::steady_clock::now() < state->deadline) {
                arm(state);
                return;
            }
            state->expired = true;
            state->expire();
        });
    }

    std::shared_ptr<State> state_;
};

// An operating system's failure in the wording of every other one; other errors as they read.
inline std::string error_text(const boost::system::error_code& error) {
    if (error.category() == boost::system::system_category()) return os_error_text(error.value());
    return error.message();
}

}  // namespace ruvo::relay
