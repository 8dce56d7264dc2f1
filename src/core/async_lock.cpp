#include "core/async_lock.hpp"

#include <exception>
#include <utility>

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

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

boost::asio::awaitable<AsyncLock::Guard> AsyncLock::lock() {
    co_await boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void()>(
        [this](auto handler) {
            // The handler resumes the waiter; posting it to its own executor keeps the release
            // from running the next holder's code on the releasing thread.
            enqueue_or_admit([handler = std::move(handler)]() mutable {
                const auto executor = boost::asio::get_associated_executor(handler);
                boost::asio::post(executor, std::move(handler));
            });
        },
        boost::asio::use_awaitable);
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

void AsyncLock::enqueue_or_admit(Resume resume) {
    {
        std::lock_guard lock(mutex_);
        if (held_) {
            waiters_.push_back(std::move(resume));
            return;
        }
        held_ = true;
    }
    resume();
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
        next = std::move(waiters_.front());
        waiters_.pop_front();
    }
    next();
}

}  // namespace ruvo::core
