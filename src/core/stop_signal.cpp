/*
 * Keeps a boolean, a version counter, a sender count and a queue of one-shot waiters in one
 * mutex-guarded state that a signal's senders and receivers share. A send, or the last sender
 * leaving, moves the version and takes the whole queue under the lock, then resumes the waiters
 * after releasing it. A receiver compares the version it last saw with the current one, so a
 * change made before it waits is found at once. Cancellation withdraws a single waiter by id;
 * whichever path takes a waiter out of the queue resumes it.
 */
#include "core/stop_signal.hpp"

#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

namespace ruvo::core {
namespace stop_signal_detail {

// Called with true when woken by a change, false when the wait was cancelled.
using Resume = std::move_only_function<void(bool woken)>;

struct Waiter {
    std::uint64_t id = 0;
    Resume resume;
};

struct State {
    mutable std::mutex mutex;
    bool value = false;
    std::uint64_t version = 0;  // moves on every send and when the last sender goes
    std::size_t senders = 1;
    std::uint64_t next_waiter = 1;
    std::deque<Waiter> waiters;

    // With the mutex held: the waiters to wake once it is let go.
    std::deque<Waiter> take_waiters() { return std::exchange(waiters, {}); }

    // An id no longer in the queue was already taken by a wake, so this does nothing and the
    // handler still runs just once.
    void withdraw(std::uint64_t id) {
        Resume resume;
        {
            std::lock_guard lock(mutex);
            for (auto it = waiters.begin(); it != waiters.end(); ++it) {
                if (it->id != id) continue;
                resume = std::move(it->resume);
                waiters.erase(it);
                break;
            }
        }
        if (resume) resume(false);
    }
};

void wake(std::deque<Waiter> waiters) {
    for (auto& waiter : waiters) waiter.resume(true);
}

}  // namespace stop_signal_detail

using stop_signal_detail::State;

std::pair<StopSender, StopReceiver> make_stop_signal() {
    auto state = std::make_shared<State>();
    // The receiver starts at version 0, equal to the fresh state's, so its first wait suspends
    // until something changes.
    return {StopSender(state), StopReceiver(state, 0)};
}

StopSender::StopSender(std::shared_ptr<State> state) : state_(std::move(state)) {}

StopSender::StopSender(const StopSender& other) : state_(other.state_) {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
}

StopSender& StopSender::operator=(StopSender other) noexcept {
    // The by-value `other` holds its own count, so copying a sole sender onto itself goes from 2
    // to 1 here and does not close the signal.
    leave();
    state_ = std::exchange(other.state_, nullptr);
    return *this;
}

StopSender::~StopSender() { leave(); }

void StopSender::leave() {
    // The local pointer keeps the state, and so its mutex, alive until the lock below is released.
    const auto state = std::exchange(state_, nullptr);
    if (!state) return;
    std::deque<stop_signal_detail::Waiter> woken;
    {
        std::lock_guard lock(state->mutex);
        if (--state->senders != 0) return;
        ++state->version;
        woken = state->take_waiters();
    }
    stop_signal_detail::wake(std::move(woken));
}

void StopSender::send(bool value) const {
    if (!state_) return;
    std::deque<stop_signal_detail::Waiter> woken;
    {
        std::lock_guard lock(state_->mutex);
        state_->value = value;
        ++state_->version;
        woken = state_->take_waiters();
    }
    stop_signal_detail::wake(std::move(woken));
}

StopReceiver StopSender::subscribe() const {
    std::lock_guard lock(state_->mutex);
    // Starting at the current version makes earlier sends count as seen, though value() still
    // shows their result.
    return StopReceiver(state_, state_->version);
}

bool StopSender::same_signal(const StopReceiver& other) const { return state_ && state_ == other.state_; }

bool StopReceiver::value() const {
    std::lock_guard lock(state_->mutex);
    return state_->value;
}

bool StopReceiver::closed() const {
    std::lock_guard lock(state_->mutex);
    return state_->senders == 0;
}

std::size_t StopReceiver::waiting() const {
    std::lock_guard lock(state_->mutex);
    return state_->waiters.size();
}

boost::asio::awaitable<bool> StopReceiver::wait_for_change() {
    return boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void(bool)>(
        [state = state_, seen = seen_](auto handler) {
            auto slot = boost::asio::get_associated_cancellation_slot(handler);
            const auto executor = boost::asio::get_associated_executor(handler);
            // Resumed on the waiter's own executor, never on the sender's thread; the slot is
            // cleared there, where the waiter's cancellations are emitted.
            stop_signal_detail::Resume resume = [handler = std::move(handler), executor, slot](bool woken) mutable {
                boost::asio::post(executor, [handler = std::move(handler), slot, woken]() mutable {
                    if (slot.is_connected()) slot.clear();
                    std::move(handler)(woken);
                });
            };
            {
                std::lock_guard lock(state->mutex);
                // Checked under the lock that also queues the waiter, so no send can slip in
                // between. With seen 3 and version 4 the wait is not queued and resumes with true.
                if (state->version == seen && state->senders != 0) {
                    const std::uint64_t id = state->next_waiter++;
                    if (slot.is_connected())
                        slot.assign([weak = std::weak_ptr(state), id](boost::asio::cancellation_type) {
                            // The weak pointer keeps a registered cancellation from extending the
                            // state's life.
                            if (const auto alive = weak.lock()) alive->withdraw(id);
                        });
                    state->waiters.push_back({id, std::move(resume)});
                    return;
                }
            }
            resume(true);
        },
        boost::asio::use_awaitable);
}

boost::asio::awaitable<bool> StopReceiver::changed() {
    const boost::asio::cancellation_state cancellation = co_await boost::asio::this_coro::cancellation_state;
    // Cancelled before it asked: the slot's signal has gone already and would never reach it.
    if (cancellation.cancelled() != boost::asio::cancellation_type::none)
        throw boost::system::system_error(boost::asio::error::operation_aborted);
    if (!co_await wait_for_change()) throw boost::system::system_error(boost::asio::error::operation_aborted);
    std::lock_guard lock(state_->mutex);
    // Read after resuming, so sends made during the wait merge into one change: from seen 3, three
    // sends give version 6, one return, and a next call that waits again.
    seen_ = state_->version;
    co_return state_->senders != 0;
}

// Tests before waiting, so a signal that is already true or closed returns without suspending; a
// send of false only wakes the loop for another round.
boost::asio::awaitable<void> StopReceiver::stopped() {
    while (!stop_requested()) co_await changed();
}

}  // namespace ruvo::core
