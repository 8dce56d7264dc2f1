#pragma once
// A lock with one holder for coroutines: a waiter is suspended, not blocked, so it holds no
// worker thread while another task keeps the lock across network waits. Holders are admitted in
// the order they asked.
//
//     auto held = co_await lock.lock();
//     ... co_await network ...
//     // released when `held` goes
//
// A waiter whose await is cancelled through Asio's cancellation slot (a race that gave up on
// it) leaves the queue at once: `lock()` then throws operation_aborted, `lock_or_cancelled()`
// gives a guard that holds nothing.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

#include <boost/asio/awaitable.hpp>

namespace ruvo::core {

class AsyncLock {
public:
    class Guard {
    public:
        Guard() = default;
        Guard(Guard&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
        Guard& operator=(Guard&& other) noexcept;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() { unlock(); }

        // Releases early; the guard then holds nothing.
        void unlock();
        bool owns_lock() const { return lock_ != nullptr; }

    private:
        friend class AsyncLock;
        explicit Guard(AsyncLock* lock) : lock_(lock) {}
        AsyncLock* lock_ = nullptr;
    };

    AsyncLock() = default;
    AsyncLock(const AsyncLock&) = delete;
    AsyncLock& operator=(const AsyncLock&) = delete;

    // Waits until the lock is free, then holds it until the guard goes. The waiter resumes on
    // its own executor.
    boost::asio::awaitable<Guard> lock();

    // As lock(), but a cancelled wait gives an empty guard instead of an exception.
    boost::asio::awaitable<Guard> lock_or_cancelled();

    // Holds the lock when it is free right now.
    Guard try_lock();

    // Tasks suspended in lock() at this moment (for tests that must see a waiter queued).
    std::size_t waiting() const;

private:
    // Called with true when admitted, false when the wait was cancelled.
    using Resume = std::move_only_function<void(bool admitted)>;
    struct Waiter {
        std::uint64_t id = 0;
        Resume resume;
    };
    // Admits at once, or queues the waiter and, before it can be admitted, calls `on_queued`
    // with its id under the lock.
    void enqueue_or_admit(Resume& resume, const std::function<void(std::uint64_t)>& on_queued);
    // Takes a queued waiter out; false when it was admitted already.
    bool withdraw(std::uint64_t id);
    void release();
    boost::asio::awaitable<bool> wait_for_turn();

    mutable std::mutex mutex_;
    bool held_ = false;
    std::uint64_t next_id_ = 1;
    std::deque<Waiter> waiters_;  // admitted one by one as the holder releases
};

}  // namespace ruvo::core
