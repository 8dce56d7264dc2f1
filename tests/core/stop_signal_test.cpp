/*
 * Exercises a signal that senders set and receivers await in coroutines on the runtime. A change
 * wait ends on a send its receiver has not seen, whatever the value, or when the last sender goes;
 * a stop wait goes on until the value is true or no sender is left. Tests that need a parked
 * waiter first block until waiting() shows it, then send, drop or cancel, and read the outcome
 * from the future of the spawned coroutine.
 */
#include "core/stop_signal.hpp"

#include <chrono>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include "core/runtime_asio.hpp"
#include "support/wait_until.hpp"

namespace ruvo::core {
namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;

// The count belongs to the signal, not to one receiver: waits begun through copies and other
// subscriptions are in it too.
bool wait_until_waiting(const StopReceiver& receiver, std::size_t count) {
    return test::wait_until([&] { return receiver.waiting() == count; });
}

// Taken by value, so the coroutine frame owns its receiver. What the wait has seen is noted in
// that copy, and the caller's receiver still has the same change ahead of it.
asio::awaitable<bool> await_change(StopReceiver receiver) { co_return co_await receiver.changed(); }
asio::awaitable<void> await_stop(StopReceiver receiver) { co_await receiver.stopped(); }

// The future gives true for a send and false when no sender is left; a cancelled wait comes out of
// get() as an exception.
std::future<bool> start_change_wait(const StopReceiver& receiver) {
    return asio::co_spawn(runtime_executor(), await_change(receiver), asio::use_future);
}

TEST(StopSignal, ReadsFalseFirstAndWakesEveryWaiterOnASend) {
    auto [sender, receiver] = make_stop_signal();
    EXPECT_FALSE(receiver.value());
    EXPECT_FALSE(receiver.stop_requested());
    StopReceiver second = sender.subscribe();
    std::vector<std::future<void>> stops;
    for (const auto* holder : {&receiver, &second, &receiver})
        stops.push_back(asio::co_spawn(runtime_executor(), await_stop(*holder), asio::use_future));
    ASSERT_TRUE(wait_until_waiting(receiver, 3));

    sender.send(false);  // a change, but no stop: the holders wait again
    ASSERT_TRUE(wait_until_waiting(receiver, 3));
    for (auto& stop : stops) EXPECT_EQ(stop.wait_for(0s), std::future_status::timeout);

    sender.send(true);
    for (auto& stop : stops) EXPECT_EQ(stop.wait_for(30s), std::future_status::ready);
    EXPECT_TRUE(receiver.value());
    EXPECT_TRUE(second.stop_requested());
    EXPECT_EQ(receiver.waiting(), 0u);
}

TEST(StopSignal, AChangeBeforeTheWaitIsNotMissed) {
    auto [sender, receiver] = make_stop_signal();
    sender.send(true);
    auto change = start_change_wait(receiver);
    ASSERT_EQ(change.wait_for(30s), std::future_status::ready);
    EXPECT_TRUE(change.get());
    // A receiver subscribed after the send has seen it, and one that has seen a change waits
    // for the next.
    auto later = sender.subscribe();
    auto next = start_change_wait(later);
    ASSERT_TRUE(wait_until_waiting(later, 1));
    // The value is true already, yet this ends the wait: a change is a new send, not a different
    // value.
    sender.send(true);
    ASSERT_EQ(next.wait_for(30s), std::future_status::ready);
    EXPECT_TRUE(next.get());
}

TEST(StopSignal, DroppingTheLastSenderIsAChangeAndAStop) {
    auto [sender, receiver] = make_stop_signal();
    // Held in an optional so that the test can choose the moment the last sender goes.
    std::optional<StopSender> copy(sender);
    auto change = start_change_wait(receiver);
    ASSERT_TRUE(wait_until_waiting(receiver, 1));

    { const StopSender gone = std::move(sender); }  // one of two senders: nothing happens
    EXPECT_FALSE(receiver.closed());
    EXPECT_EQ(receiver.waiting(), 1u);

    copy.reset();
    ASSERT_EQ(change.wait_for(30s), std::future_status::ready);
    EXPECT_FALSE(change.get()) << "no sender is left";
    EXPECT_TRUE(receiver.closed());
    // The value was never set, so the stop reported next comes from the missing senders alone.
    EXPECT_FALSE(receiver.value());
    EXPECT_TRUE(receiver.stop_requested());
    // Later waits end at once.
    auto after = start_change_wait(receiver);
    ASSERT_EQ(after.wait_for(30s), std::future_status::ready);
    EXPECT_FALSE(after.get());
    auto stop = asio::co_spawn(runtime_executor(), await_stop(receiver), asio::use_future);
    EXPECT_EQ(stop.wait_for(30s), std::future_status::ready);
}

TEST(StopSignal, ACancelledWaitLeavesAndMissesNothing) {
    auto [sender, receiver] = make_stop_signal();
    // A cancellation_signal is not thread-safe. With the coroutine and the emit on one strand, the
    // emit cannot overlap the coroutine's own use of the slot.
    auto strand = asio::make_strand(runtime_executor());
    asio::cancellation_signal cancel;
    auto cancelled = asio::co_spawn(strand, await_change(receiver),
                                    asio::bind_cancellation_slot(cancel.slot(), asio::use_future));
    auto other = start_change_wait(receiver);
    ASSERT_TRUE(wait_until_waiting(receiver, 2));

    // Emitted where the waiter runs, as a race on a strand does.
    asio::post(strand, [&] { cancel.emit(asio::cancellation_type::terminal); });
    ASSERT_EQ(cancelled.wait_for(30s), std::future_status::ready);
    try {
        cancelled.get();
        ADD_FAILURE() << "a cancelled wait must not report a change";
    } catch (const boost::system::system_error& error) {
        EXPECT_EQ(error.code(), asio::error::operation_aborted);
    }
    // Only the cancelled wait has left the signal; the other one is still parked.
    EXPECT_EQ(receiver.waiting(), 1u);

    sender.send(true);
    ASSERT_EQ(other.wait_for(30s), std::future_status::ready);
    EXPECT_TRUE(other.get());
    // The cancelled receiver's copy had not seen the send: its next wait sees it at once.
    auto again = start_change_wait(receiver);
    ASSERT_EQ(again.wait_for(30s), std::future_status::ready);
    EXPECT_TRUE(again.get());
}

TEST(StopSignal, TellsSignalsApartByIdentity) {
    auto [first_sender, first] = make_stop_signal();
    auto [second_sender, second] = make_stop_signal();
    EXPECT_FALSE(first.same_signal(second)) << "equal values, different signals";
    EXPECT_TRUE(first.same_signal(first_sender.subscribe()));
    EXPECT_TRUE(first_sender.same_signal(StopSender(first_sender)));
    EXPECT_TRUE(first.same_signal(first_sender));
    EXPECT_FALSE(second_sender.same_signal(first));
    // Default-made senders belong to no signal, and two of them do not count as the same one.
    EXPECT_FALSE(StopSender().same_signal(StopSender()));
    second_sender.send(true);
    EXPECT_FALSE(first.value()) << "a send reaches its own signal only";
}

TEST(StopSignal, SendsFromManyThreadsWakeTheWaiter) {
    auto [sender, receiver] = make_stop_signal();
    auto stop = asio::co_spawn(runtime_executor(), await_stop(receiver), asio::use_future);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&sender, i] {
            // Of the 800 sends just one is true, the last of thread 3. Another thread may still
            // send false after it, so the value once all are joined is open.
            for (int round = 0; round < 200; ++round) sender.send(i == 3 && round == 199);
        });
    for (auto& thread : threads) thread.join();
    // Sent after the joins, so no false can follow it and the stop wait is sure to end.
    sender.send(true);
    EXPECT_EQ(stop.wait_for(30s), std::future_status::ready);
}

}  // namespace
}  // namespace ruvo::core
