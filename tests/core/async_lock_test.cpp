/*
 * Checks the coroutine lock on the real runtime: order of admission, single release after a move,
 * and cancellation while waiting. The tests take the lock with try_lock, start coroutines that
 * queue behind it, and use waiting() to know when they have queued. Releasing the guard then lets
 * the queue move, and futures report the outcome. Locks, signals and the order record live in the
 * test body, and the coroutines refer to them by reference, so they must outlive those coroutines.
 */
#include "core/async_lock.hpp"

#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include "core/runtime.hpp"
#include "core/runtime_asio.hpp"

namespace ruvo::core {
namespace {

using namespace std::chrono_literals;

// The mutex keeps the record intact by itself, so even a lock that wrongly let two holders in
// would show up as a wrong order and not as a data race.
struct LockOrder {
    std::mutex mutex;
    std::vector<int> holders;
};

// Takes the lock and notes its turn.
boost::asio::awaitable<void> hold_lock_in_turn(AsyncLock& lock, LockOrder& order, int turn) {
    // The guard lives until the coroutine ends, and its destruction passes the lock to the next
    // waiter.
    auto held = co_await lock.lock();
    std::lock_guard guard(order.mutex);
    order.holders.push_back(turn);
}

// Polls for at most 3000 rounds of 10 ms, about 30 seconds, then reports whether the count was
// reached.
bool wait_until_waiting(const AsyncLock& lock, std::size_t count) {
    for (int i = 0; i < 3000 && lock.waiting() < count; ++i) std::this_thread::sleep_for(10ms);
    return lock.waiting() >= count;
}

TEST(AsyncLock, WaitersHoldNoWorkerAndAreAdmittedInTheOrderTheyAsked) {
    AsyncLock lock;
    LockOrder order;
    auto held = lock.try_lock();
    ASSERT_TRUE(held.owns_lock());
    EXPECT_FALSE(lock.try_lock().owns_lock());

    // More waiters than workers: if a waiter held a worker, the runtime would run out.
    const int waiters = static_cast<int>(runtime_worker_count()) + 2;
    std::vector<std::future<void>> done;
    for (int turn = 0; turn < waiters; ++turn) {
        done.push_back(boost::asio::co_spawn(runtime_executor(), hold_lock_in_turn(lock, order, turn),
                                             boost::asio::use_future));
        // Waits until this coroutine has queued before starting the next. Without it the workers
        // could start them in another order, and the expected sequence would mean nothing.
        ASSERT_TRUE(wait_until_waiting(lock, static_cast<std::size_t>(turn) + 1));
    }
    std::promise<void> other;
    // With the lock still held, an unrelated task can finish only if a worker is free, which shows
    // that the waiters occupy none.
    spawn_task([&other] { other.set_value(); });
    EXPECT_EQ(other.get_future().wait_for(30s), std::future_status::ready);

    held.unlock();
    for (auto& finished : done) EXPECT_EQ(finished.wait_for(30s), std::future_status::ready);
    std::vector<int> expected;
    for (int turn = 0; turn < waiters; ++turn) expected.push_back(turn);
    // Read without the mutex: the futures are ready, so the writers have finished.
    EXPECT_EQ(order.holders, expected);
    EXPECT_TRUE(lock.try_lock().owns_lock());
}

TEST(AsyncLock, AMovedGuardReleasesOnce) {
    AsyncLock lock;
    auto first = lock.try_lock();
    AsyncLock::Guard moved = std::move(first);
    EXPECT_FALSE(first.owns_lock());
    EXPECT_TRUE(moved.owns_lock());
    first.unlock();  // holds nothing: releases nothing
    EXPECT_FALSE(lock.try_lock().owns_lock());
    // Assigning an empty guard gives up the lock that moved was holding, so the next attempt
    // succeeds.
    moved = AsyncLock::Guard();
    EXPECT_TRUE(lock.try_lock().owns_lock());
}

// Waits through lock_or_cancelled and tells whether it came back holding the lock.
boost::asio::awaitable<bool> wait_without_throwing(AsyncLock& lock) {
    // A cancelled wait gives back a guard that owns nothing, where lock() throws instead.
    auto held = co_await lock.lock_or_cancelled();
    co_return held.owns_lock();
}

boost::asio::awaitable<void> wait_and_hold(AsyncLock& lock) { auto held = co_await lock.lock(); }

TEST(AsyncLock, ACancelledWaiterLeavesTheQueueAndTheLockPassesToTheNext) {
    AsyncLock lock;
    auto held = lock.try_lock();
    // Both waiters that will be cancelled share one strand, so the signals posted to it cannot run
    // at the same time as their coroutines. The third is never cancelled and needs no strand.
    auto strand = boost::asio::make_strand(runtime_executor());
    boost::asio::cancellation_signal throwing_signal;
    boost::asio::cancellation_signal quiet_signal;
    auto throwing = boost::asio::co_spawn(
        strand, wait_and_hold(lock), boost::asio::bind_cancellation_slot(throwing_signal.slot(), boost::asio::use_future));
    ASSERT_TRUE(wait_until_waiting(lock, 1));
    auto quiet = boost::asio::co_spawn(strand, wait_without_throwing(lock),
                                       boost::asio::bind_cancellation_slot(quiet_signal.slot(), boost::asio::use_future));
    ASSERT_TRUE(wait_until_waiting(lock, 2));
    auto last = boost::asio::co_spawn(runtime_executor(), wait_without_throwing(lock), boost::asio::use_future);
    ASSERT_TRUE(wait_until_waiting(lock, 3));

    // Cancellations are emitted where the waiters run, as a race on a strand does.
    boost::asio::post(strand, [&] { throwing_signal.emit(boost::asio::cancellation_type::terminal); });
    ASSERT_EQ(throwing.wait_for(30s), std::future_status::ready);
    try {
        // get() rethrows what left the coroutine, so returning normally is the failure here.
        throwing.get();
        ADD_FAILURE() << "a cancelled lock() must not come back holding the lock";
    } catch (const boost::system::system_error& error) {
        EXPECT_EQ(error.code(), boost::asio::error::operation_aborted);
    }
    boost::asio::post(strand, [&] { quiet_signal.emit(boost::asio::cancellation_type::terminal); });
    ASSERT_EQ(quiet.wait_for(30s), std::future_status::ready);
    EXPECT_FALSE(quiet.get());
    // Both cancelled waiters have left the queue and the third remains. Cancelling a waiter must
    // not release the lock either, which the next line checks.
    EXPECT_EQ(lock.waiting(), 1U);
    EXPECT_FALSE(lock.try_lock().owns_lock()) << "the holder still holds it";

    held.unlock();
    ASSERT_EQ(last.wait_for(30s), std::future_status::ready);
    // The lock reached the third waiter, though the two cancelled ones had queued before it.
    EXPECT_TRUE(last.get());
    EXPECT_TRUE(lock.try_lock().owns_lock()) << "every guard has gone";
}

}  // namespace
}  // namespace ruvo::core
