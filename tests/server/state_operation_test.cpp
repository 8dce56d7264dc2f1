/*
 * Checks how a server's shared state is claimed, released and asked to stop, without starting a
 * process. Beginning an operation marks the state busy under a new number, and ending it by that
 * number sets the final phase and message. A guard that is destroyed unfinished ends its operation
 * as interrupted, while one marked finished leaves that to whoever holds the number. The tests
 * play the supervisor themselves by writing the phase and the stop sender under the lock. They
 * then compare snapshots, so that a change which should not have happened shows up too.
 */
#include "server/state/operation_guard.hpp"

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include "server/state/server_control.hpp"
#include "support/result_text.hpp"

namespace ruvo::server {
namespace {

using test::error_of;

// The stop channel's sending end: room for one request, or a supervisor that is gone.
struct OneRoomStopSender : StopRequestSender {
    // Nothing takes a request out again, so after the first success each further try is refused,
    // like a full channel with room for one.
    std::atomic<int> queued{0};
    bool gone = false;
    bool try_send() override {
        if (gone || queued > 0) return false;
        ++queued;
        return true;
    }
};

// Compared as a whole, so a test that expects one field to change also proves that the other three
// have not.
struct Snapshot {
    std::string_view phase;
    std::optional<std::string> message;
    bool busy;
    std::uint64_t operation_id;
    bool operator==(const Snapshot&) const = default;
};

// All four fields are read under one lock and so belong to the same moment. The message is copied;
// the phase is only a view of its text.
Snapshot look(LocalServerState& state) {
    auto data = state.data->lock();
    return {data->phase, data->message, data->busy, data->operation_id};
}

void attach_sender(LocalServerState& state, std::shared_ptr<OneRoomStopSender> sender) {
    // The lock is a temporary and is released at the end of this statement, before the caller goes
    // on.
    state.data->lock()->stop_sender = std::move(sender);
}

// Beginning clears the message of an earlier failure and raises the number from 0 to 1. Ending
// clears busy but keeps the number, so it is not given out twice.
TEST(ServerOperation, BeginClaimsTheServerWithANewNumber) {
    LocalServerState state;
    state.data->lock()->message = "old failure";
    auto guard = begin_server_operation(state, phase::installing);
    ASSERT_TRUE(guard);
    EXPECT_EQ(guard->operation_id(), 1u);
    EXPECT_EQ(look(state), (Snapshot{phase::installing, std::nullopt, true, 1}));

    end_server_operation(*guard, {}, phase::stopped);
    EXPECT_TRUE(guard->finished());
    EXPECT_EQ(look(state), (Snapshot{phase::stopped, std::nullopt, false, 1}));
}

// Covers two holders: a guard for file changes, which takes no number, and a running server. Each
// kind of request has its own refusal text, and a refused one must leave the state as it was.
TEST(ServerOperation, IsRefusedWhileAnythingHoldsTheServer) {
    LocalServerState state;
    {
        auto file_change = ensure_server_stopped(state);
        ASSERT_TRUE(file_change);
        // Set after the guard was taken, to show that neither the refusals nor the guard's end
        // wipes it.
        state.data->lock()->message = "kept";
        const auto before = look(state);
        EXPECT_EQ(error_of(begin_server_operation(state, phase::starting)), operation_in_progress_text);
        EXPECT_EQ(error_of(ensure_server_stopped(state)), stop_server_first_text);
        EXPECT_EQ(look(state), before);
    }
    EXPECT_EQ(look(state), (Snapshot{phase::not_installed, "kept", false, 0})) << "a file guard clears only busy";

    auto start = begin_server_operation(state, phase::starting);
    ASSERT_TRUE(start);
    attach_sender(state, std::make_shared<OneRoomStopSender>());
    // From here the guard's destructor does nothing, so busy stays set until the operation is
    // ended by its number.
    start->mark_finished();  // the supervisor now carries the operation
    state.data->lock()->phase = phase::running;
    EXPECT_EQ(error_of(begin_server_operation(state, phase::installing)), operation_in_progress_text);
    EXPECT_EQ(error_of(ensure_server_stopped(state)), stop_server_first_text);
    EXPECT_EQ(look(state), (Snapshot{phase::running, std::nullopt, true, 1}));
}

TEST(ServerOperation, FailureEndsInErrorAndDropsTheSenders) {
    LocalServerState state;
    auto guard = begin_server_operation(state, phase::starting);
    ASSERT_TRUE(guard);
    {
        auto data = state.data->lock();
        data->stop_sender = std::make_shared<OneRoomStopSender>();
        data->console_sender = nullptr;
    }
    // The last argument is the phase for success only; given a failure, the phase becomes error
    // and the failure's text the message.
    end_server_operation(*guard, fail(std::string("Java was not found.")), phase::stopped);
    EXPECT_EQ(look(state), (Snapshot{phase::error, "Java was not found.", false, 1}));
    EXPECT_EQ(state.data->lock()->stop_sender, nullptr);
}

// Leaving the block without ending the operation stands for an early return. The state must not
// stay busy, or no later operation could begin.
TEST(ServerOperation, AnUnfinishedGuardEndsInterrupted) {
    LocalServerState state;
    {
        auto guard = begin_server_operation(state, phase::installing);
        ASSERT_TRUE(guard);
        auto moved = std::move(*guard);  // the moved-from guard must not end it a second time
    }
    EXPECT_EQ(look(state), (Snapshot{phase::error, std::string(operation_interrupted_text), false, 1}));
}

TEST(ServerOperation, AGuardInACancelledTaskEndsInterrupted) {
    // Declared outside the block, because the guard in the task's frame still writes to the state
    // when the context is destroyed.
    LocalServerState state;
    std::atomic<bool> holding{false};
    {
        boost::asio::io_context context;
        boost::asio::co_spawn(
            context,
            [&]() -> boost::asio::awaitable<void> {
                auto guard = begin_server_operation(state, phase::installing);
                holding = guard.has_value();
                // The timer is only a place to be suspended at. One handler is run, so the hour
                // never passes and the line after the wait is not reached; the guard's destructor
                // has to end the operation.
                boost::asio::steady_timer never(co_await boost::asio::this_coro::executor, std::chrono::hours(1));
                co_await never.async_wait(boost::asio::use_awaitable);
                if (guard) end_server_operation(*guard, {}, phase::stopped);
            },
            boost::asio::detached);
        context.run_one();  // up to the timer
        ASSERT_TRUE(holding);
        EXPECT_TRUE(look(state).busy);
    }  // the context goes with the suspended task and its frame
    EXPECT_EQ(look(state), (Snapshot{phase::error, std::string(operation_interrupted_text), false, 1}));
}

TEST(ServerOperation, AStaleGuardChangesNothing) {
    LocalServerState state;
    auto old = begin_server_operation(state, phase::installing);
    ASSERT_TRUE(old);
    // The supervisor of an older run ends its number after a newer operation began.
    old->mark_finished();
    // Cleared by hand so that a second operation can begin while the first number, 1, is still
    // held by the old guard.
    state.data->lock()->busy = false;
    auto current = begin_server_operation(state, phase::starting);
    ASSERT_TRUE(current);

    // Ending by number works only for the current one. The state is at 2, so ending 1 returns
    // false, and neither the "late" message nor the stopped phase gets through.
    EXPECT_FALSE(end_server_operation(*state.data, old->operation_id(), fail(std::string("late")), phase::stopped));
    EXPECT_EQ(look(state), (Snapshot{phase::starting, std::nullopt, true, 2}));
    end_server_operation(*current, {}, phase::stopped);
    EXPECT_EQ(look(state), (Snapshot{phase::stopped, std::nullopt, false, 2}));
}

// A stop needs a sender that accepts the request. Only then does the phase move to stopping, in
// which the server no longer counts as running.
TEST(ServerStop, RequestsQueueOnceAndOnlyWithAProcess) {
    LocalServerState state;
    EXPECT_EQ(error_of(request_server_stop(state)), server_not_running_text);
    EXPECT_FALSE(is_server_running(state));

    auto sender = std::make_shared<OneRoomStopSender>();
    attach_sender(state, sender);
    state.data->lock()->phase = phase::running;
    EXPECT_TRUE(is_server_running(state));
    EXPECT_TRUE(request_server_stop(state));
    EXPECT_EQ(look(state).phase, phase::stopping);
    EXPECT_FALSE(is_server_running(state));
    EXPECT_EQ(error_of(request_server_stop(state)), server_already_stopping_text);
    EXPECT_EQ(sender->queued, 1);

    auto gone = std::make_shared<OneRoomStopSender>();
    gone->gone = true;
    attach_sender(state, gone);
    // Put back from stopping, so that the refusal below comes from the sender. The phase must then
    // stay at running, since no request was delivered.
    state.data->lock()->phase = phase::running;
    EXPECT_EQ(error_of(request_server_stop(state)), server_already_stopping_text);
    EXPECT_EQ(look(state).phase, phase::running);
}

TEST(ServerClosing, IsSetOnceAndRefusesChanges) {
    LocalServerState state;
    EXPECT_TRUE(ensure_not_closing(state));
    // exchange returns the value before it, so false tells the first caller that closing had not
    // begun.
    EXPECT_FALSE(state.closing->exchange(true));
    EXPECT_EQ(error_of(ensure_not_closing(state)), "RUVO is closing.");
}

// A second try while the lock is held fails at once and does not block. Resetting the first handle
// releases it.
TEST(ServerOperationLock, IsTriedNeverWaitedFor) {
    LocalServerState state;
    auto first = state.try_acquire_operation();
    ASSERT_TRUE(first);
    EXPECT_FALSE(state.try_acquire_operation());
    first.reset();
    // The handle is a temporary that goes at the end of the statement, so the lock is free again
    // for the last check, which takes it while an operation is busy.
    EXPECT_TRUE(state.try_acquire_operation());
    // The lock is independent of busy.
    auto guard = begin_server_operation(state, phase::installing);
    EXPECT_TRUE(state.try_acquire_operation());
}

}  // namespace
}  // namespace ruvo::server
