// The two pieces a fan-out on a strand of its own stands on: awaiting a coroutine on another
// executor with the await's cancellation handed on (core/await_on.hpp), and the queue its tasks
// report to (core/strand_queue.hpp). Both are run on a pool of their own, with more than one
// thread, so that the hand-overs really cross threads.

#include <chrono>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include "core/await_on.hpp"
#include "core/strand_queue.hpp"

namespace ruvo::core {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;

template <class T>
T finished(std::future<T> future) {
    EXPECT_EQ(future.wait_for(30s), std::future_status::ready);
    return future.get();
}

// Pops until `count` items came, noting a cancelled wait as -1 and resetting it.
asio::awaitable<std::vector<int>> pop_noting_cancels(StrandQueue<int>& queue, std::size_t count) {
    co_await asio::this_coro::throw_if_cancelled(false);
    std::vector<int> seen;
    std::size_t items = 0;
    while (items < count) {
        std::optional<int> item = co_await queue.pop();
        if (!item) {
            seen.push_back(-1);
            co_await asio::this_coro::reset_cancellation_state();
            continue;
        }
        seen.push_back(*item);
        ++items;
    }
    co_return seen;
}

TEST(StrandQueue, KeepsEveryItemInOrderAcrossACancelledWait) {
    asio::thread_pool pool(4);
    auto strand = asio::make_strand(pool.get_executor());
    StrandQueue<int> queue(strand);
    asio::cancellation_signal cancel;
    auto popped = asio::co_spawn(strand, pop_noting_cancels(queue, 3),
                                 asio::bind_cancellation_slot(cancel.slot(), asio::use_future));
    asio::post(strand, [&] { queue.push(1); });
    // The cancel and the next item in one turn of the strand: the item arrives while no wait
    // is pending (the case that dropped it from a channel).
    asio::post(strand, [&] {
        cancel.emit(asio::cancellation_type::terminal);
        queue.push(2);
    });
    asio::post(strand, [&] { queue.push(3); });
    std::vector<int> seen = finished(std::move(popped));
    EXPECT_EQ(std::erase(seen, -1), 1U) << "the cancel ends one wait";
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

asio::awaitable<std::string> wait_an_hour_on(std::string where) {
    co_await asio::this_coro::throw_if_cancelled(false);
    asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::hours(1));
    auto [error] = co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
    co_return error ? where + " cancelled" : where + " waited";
}

asio::awaitable<std::string> throw_at_once() {
    throw std::runtime_error("the task failed");
    co_return std::string();
}

asio::awaitable<void> short_wait() {
    asio::steady_timer timer(co_await asio::this_coro::executor, 10ms);
    co_await timer.async_wait(asio::use_awaitable);
}

asio::awaitable<std::string> race_a_short_wait_against_an_hour_elsewhere() {
    auto elsewhere = asio::make_strand(co_await asio::this_coro::executor);
    auto outcome = co_await (short_wait() || await_on(elsewhere, wait_an_hour_on("task")));
    co_return outcome.index() == 0 ? std::string("the short wait won") : std::get<1>(outcome);
}

asio::awaitable<std::string> exception_of_the_task() {
    auto elsewhere = asio::make_strand(co_await asio::this_coro::executor);
    try {
        co_await await_on(elsewhere, throw_at_once());
    } catch (const std::runtime_error& error) {
        co_return error.what();
    }
    co_return "no exception";
}

TEST(AwaitOn, GivesTheTasksOutcomeAndHandsACancellationOn) {
    asio::thread_pool pool(4);
    auto strand = asio::make_strand(pool.get_executor());
    // The race cancels the hour-long task; had the cancel not reached it, the race would last an hour.
    EXPECT_EQ(finished(asio::co_spawn(strand, race_a_short_wait_against_an_hour_elsewhere(), asio::use_future)),
              "the short wait won");
    EXPECT_EQ(finished(asio::co_spawn(strand, exception_of_the_task(), asio::use_future)), "the task failed");
}

// The task ends by an item its caller sent, and in the same turn the caller is cancelled: the
// task's end is queued before the cancel is handed on, so the cancel arrives after the task and
// its awaiting frame are gone (co_spawn read the freed signal; caught by the sanitizer build).
asio::awaitable<int> receive_one(StrandQueue<int>& queue) {
    co_await asio::this_coro::throw_if_cancelled(false);
    std::optional<int> item = co_await queue.pop();
    co_return item.value_or(-1);
}

asio::awaitable<int> await_the_receiver(StrandQueue<int>*& queue) {
    auto elsewhere = asio::make_strand(co_await asio::this_coro::executor);
    StrandQueue<int> own(elsewhere);
    queue = &own;
    const int value = co_await await_on(elsewhere, receive_one(own));
    queue = nullptr;
    co_return value;
}

// Pushes from the outer strand, which the receiver's strand runs within.
asio::awaitable<void> send_then_end(StrandQueue<int>*& queue) {
    asio::steady_timer timer(co_await asio::this_coro::executor, 2ms);
    co_await timer.async_wait(asio::use_awaitable);
    if (queue != nullptr) queue->push(7);
}

asio::awaitable<void> end_and_cancel_at_once() {
    StrandQueue<int>* queue = nullptr;
    (void)co_await (send_then_end(queue) || await_the_receiver(queue));
}

TEST(AwaitOn, ACancellationAfterTheTaskEndedDoesNothing) {
    asio::thread_pool pool(4);
    for (int round = 0; round < 200; ++round) {
        auto strand = asio::make_strand(pool.get_executor());
        finished(asio::co_spawn(strand, end_and_cancel_at_once(), asio::use_future));
    }
}

}  // namespace
}  // namespace ruvo::core
