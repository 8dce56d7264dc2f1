#include "core/async_lock.hpp"

#include <exception>
#include <utility>

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

namespace ruvo::core {

AsyncLock::Guard& AsyncLock::Guard::operator=(Guard&& other) noexcept {
    if (this != &other) {
        unlock();
        lock_ = std::exchange(other.lock_, nullptr);
    }
    return *this;
}

void AsyncLock::Guard::unlock() {
    if (auto* lock = std::exchange(lock_, nullptr)) lock->release();
}

boost::asio::awaitable<bool> AsyncLock::wait_for_turn() {
    return boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void(bool)>(
        [this](auto handler) {
            auto slot = boost::asio::get_associated_cancellation_slot(handler);
            const auto executor = boost::asio::get_associated_executor(handler);
            // Posting to the waiter's own executor keeps the release from running the next
            // holder's code on the releasing thread; the slot is cleared there, where the
            // waiter's cancellations are emitted, so no stale handler outlives the wait.
            Resume resume = [handler = std::move(handler), executor, slot](bool admitted) mutable {
                boost::asio::post(executor, [handler = std::move(handler), slot, admitted]() mutable {
                    if (slot.is_connected()) slot.clear();
                    std::move(handler)(admitted);
                });
            };
            // The slot is set while the waiter is queued under the lock: once the lock is let
            // go, a release may admit the waiter and resume it on another thread, which then
            // owns the slot.
            enqueue_or_admit(resume, [this, slot](std::uint64_t id) mutable {
                if (slot.is_connected()) slot.assign([this, id](boost::asio::cancellation_type) { withdraw(id); });
            });
        },
        boost::asio::use_awaitable);
}

boost::asio::awaitable<AsyncLock::Guard> AsyncLock::lock() {
    const bool admitted = co_await wait_for_turn();
    if (!admitted) throw boost::system::system_error(boost::asio::error::operation_aborted);
    co_return Guard(this);
}

boost::asio::awaitable<AsyncLock::Guard> AsyncLock::lock_or_cancelled() {
    co_await boost::asio::this_coro::throw_if_cancelled(false);
    const boost::asio::cancellation_state state = co_await boost::asio::this_coro::cancellation_state;
    // Cancelled before it asked: the slot's signal has gone already and would never reach it.
    if (state.cancelled() != boost::asio::cancellation_type::none) co_return Guard();
    const bool admitted = co_await wait_for_turn();
    if (!admitted) co_return Guard();
    co_return Guard(this);
}

AsyncLock::Guard AsyncLock::try_lock() {
    std::lock_guard lock(mutex_);
    if (held_) return Guard();
    held_ = true;
    return Guard(this);
}

std::size_t AsyncLock::waiting() const {
    std::lock_guard lock(mutex_);
    return waiters_.size();
}

void AsyncLock::enqueue_or_admit(Resume& resume, const std::function<void(std::uint64_t)>& on_queued) {
    {
        std::lock_guard lock(mutex_);
        if (held_) {
            const std::uint64_t id = next_id_++;
            on_queued(id);
            waiters_.push_back(Waiter{id, std::move(resume)});
            return;
        }
        held_ = true;
    }
    resume(true);
}

bool AsyncLock::withdraw(std::uint64_t id) {
    Resume resume;
    {
        std::lock_guard lock(mutex_);
        for (auto it = waiters_.begin(); it != waiters_.end(); ++it) {
            if (it->id != id) continue;
            resume = std::move(it->resume);
            waiters_.erase(it);
            break;
        }
    }
    if (!resume) return false;
    resume(false);
    return true;
}

void AsyncLock::release() {
    Resume next;
    {
        std::lock_guard lock(mutex_);
        if (waiters_.empty()) {
            held_ = false;
            return;
        }
        // The lock passes straight to the next waiter, so no newcomer can slip in between.
        next = std::move(waiters_.front().resume);
        waiters_.pop_front();
    }
    next(true);
}

}  // namespace ruvo::core
