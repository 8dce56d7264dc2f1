// Preparation scopes against the real runtime: generations, the cancel command through the
// dispatcher, stale generations, abandoned awaits and blocking work that stops in a chunk.

#include "launch/basics/preparation_scope.hpp"

#include <atomic>
#include <stdexcept>
#include <thread>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <gtest/gtest.h>

#include "launch_test_support.hpp"
#include "support/wait_until.hpp"

namespace ruvo::launch {
namespace {

using namespace std::chrono_literals;
using testing::await_blocking_job;
using testing::dispatch_launch_command;
using testing::start_on_runtime;

// Every test here moves the process-wide generation; none relies on its absolute value.
void wait_until_scopes_run(std::uint64_t generation, std::size_t count) {
    // Waits for at least count scopes and then checks for exactly count, so a surplus scope is
    // reported. A failing ASSERT leaves only this helper; the calling test goes on.
    test::wait_until([&] { return active_preparation_scopes(generation) >= count; });
    ASSERT_EQ(active_preparation_scopes(generation), count);
}

// A scope's work that sleeps on a timer for an hour: only an abandoned await ends it early.
boost::asio::awaitable<Result<int>> sleep_for_an_hour(LaunchStop) {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, std::chrono::hours(1));
    co_await timer.async_wait(boost::asio::use_awaitable);
    co_return 1;
}

// Work whose own timer is cancelled under it: an abort the race did not cause.
boost::asio::awaitable<Result<int>> abort_own_timer(LaunchStop) {
    const auto executor = co_await boost::asio::this_coro::executor;
    boost::asio::steady_timer timer(executor, std::chrono::hours(1));
    boost::asio::post(executor, [&timer] { timer.cancel(); });
    // With use_awaitable a cancelled wait throws operation_aborted, so the return below is not
    // reached once the timer is cancelled.
    co_await timer.async_wait(boost::asio::use_awaitable);
    co_return 1;
}

// Blocking work that checks the stop between chunks, then takes `linger` to wind down, the way
// a transfer finishes its current chunk and removes its temporary file.
struct ChunkedJob {
    // Both fields are written by the blocking work while the test thread reads them, hence the
    // atomics.
    std::atomic<int> chunks{0};
    std::atomic<bool> ended{false};

    // The loop has no other way out than the stop, so a job whose scope is never cancelled would
    // run forever.
    Result<int> run(const LaunchStop& stop, std::chrono::milliseconds linger) {
        for (;;) {
            if (auto checked = check_launch_cancelled(stop); !checked) {
                std::this_thread::sleep_for(linger);
                // Set only after the linger, so a test that sees true knows the winding down is
                // complete and not merely begun.
                ended = true;
                return fail(checked.error());
            }
            ++chunks;
            std::this_thread::sleep_for(2ms);
        }
    }
};

TEST(PreparationGenerationCommands, BeginChangesNothingAndACancelWithNothingRunningAnswersAtOnce) {
    const std::uint64_t start = begin_launch_preparation();
    EXPECT_EQ(begin_launch_preparation(), start);
    auto begun = dispatch_launch_command("begin_launch_preparation").get();
    EXPECT_TRUE(begun.ok);
    EXPECT_EQ(begun.value, std::to_string(start));

    auto cancelled = dispatch_launch_command("cancel_launch_preparation");
    // The bounded wait makes a cancel that never answers fail here instead of hanging in get().
    ASSERT_EQ(cancelled.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(cancelled.get().json(), "null");
    // The generation moves by one even though there was no scope to end.
    EXPECT_EQ(begin_launch_preparation(), start + 1);
}

TEST(PreparationScope, AStaleOrFutureGenerationStartsNothing) {
    const std::uint64_t current = begin_launch_preparation();
    // Covers one generation ahead and one behind. At generation 0 there is none behind, and
    // subtracting 1 would wrap round to the largest 64-bit number, so current + 2 is used instead.
    for (const std::uint64_t requested : {current + 1, current == 0 ? current + 2 : current - 1}) {
        bool called = false;
        auto outcome = start_on_runtime(run_in_launch_preparation(requested, [&](LaunchStop) -> boost::asio::awaitable<Result<int>> {
            called = true;
            co_return 7;
        }));
        // The work holds called by reference, so the outcome is awaited before this pass of the
        // loop ends.
        const Result<int> result = outcome.get();
        ASSERT_FALSE(result) << requested;
        EXPECT_EQ(result.error(), "LAUNCH_CANCELLED");
        EXPECT_FALSE(called) << "the work of generation " << requested << " was started";
    }
    EXPECT_EQ(active_preparation_scopes(current), 0U);
}

TEST(PreparationScope, WorkThatEndsGivesItsOwnOutcomeAndLeavesNoScope) {
    const std::uint64_t current = begin_launch_preparation();
    auto value = start_on_runtime(run_in_launch_preparation(current, [](LaunchStop stop) -> boost::asio::awaitable<Result<std::string>> {
        EXPECT_EQ(stop.generation(), begin_launch_preparation());
        EXPECT_TRUE(check_launch_cancelled(stop));
        co_return std::string("ready");
    }));
    EXPECT_EQ(value.get(), "ready");
    // With nullopt the caller asks for no particular generation, and the scope joins the current
    // one.
    auto failure = start_on_runtime(run_in_launch_preparation(std::nullopt, [](LaunchStop) -> boost::asio::awaitable<Result<int>> {
        co_return fail("Disk full");
    }));
    EXPECT_EQ(failure.get().error(), "Disk full");
    EXPECT_EQ(active_preparation_scopes(current), 0U);
}

TEST(PreparationScope, TheCancelAnswersOnlyAfterBothRunningScopesEnded) {
    const std::uint64_t current = begin_launch_preparation();
    ChunkedJob first, second;
    // The job is held by reference and must outlive its scope, which the get() calls at the end of
    // the test ensure. The stop is copied into the blocking work, which polls it between chunks.
    const auto scoped_job = [](ChunkedJob& job) {
        return run_in_launch_preparation(current_preparation_generation(), [&job](LaunchStop stop) {
            return await_blocking_job([&job, stop] { return job.run(stop, 150ms); }, /*shielded=*/true);
        });
    };
    auto one = start_on_runtime(scoped_job(first));
    auto two = start_on_runtime(scoped_job(second));
    // Both scopes must be counted, and below both jobs must have finished a chunk, so that the
    // cancel meets work in progress and not scopes that are still starting.
    wait_until_scopes_run(current, 2);
    while (first.chunks == 0 || second.chunks == 0) std::this_thread::sleep_for(1ms);

    const commands::Answer answer = dispatch_launch_command("cancel_launch_preparation").get();
    // Each job lingers 150 ms after noticing the stop, so an answer given too early would find at
    // least one flag still false.
    EXPECT_TRUE(first.ended && second.ended) << "the cancel answered before its scopes ended";
    EXPECT_EQ(answer.json(), "null");
    EXPECT_EQ(active_preparation_scopes(current), 0U);
    ASSERT_EQ(one.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(one.get().error(), "LAUNCH_CANCELLED");
    EXPECT_EQ(two.get().error(), "LAUNCH_CANCELLED");
}

TEST(PreparationScope, APendingAwaitIsAbandonedAtTheCancel) {
    const std::uint64_t current = begin_launch_preparation();
    auto sleeping = start_on_runtime(run_in_launch_preparation(std::nullopt, &sleep_for_an_hour));
    wait_until_scopes_run(current, 1);
    start_on_runtime(cancel_launch_preparation()).get();
    // The work never checks its stop and would sleep for an hour, so ending within a minute shows
    // that the scope gave up the await itself.
    ASSERT_EQ(sleeping.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(sleeping.get().error(), "LAUNCH_CANCELLED");
}

boost::asio::awaitable<Result<int>> throw_at_once(LaunchStop) {
    // The co_return below is never reached but makes this function a coroutine. Without it the
    // exception would leave the plain call instead of coming out of the await.
    throw std::runtime_error("broken");
    co_return 1;
}

TEST(PreparationScope, AnExceptionOfTheWorkIsAnsweredAndEndsTheScope) {
    const std::uint64_t current = begin_launch_preparation();
    auto outcome = start_on_runtime(run_in_launch_preparation(std::nullopt, &throw_at_once));
    ASSERT_EQ(outcome.wait_for(30s), std::future_status::ready);
    // The exception's what() text becomes the error, so callers see a failed Result and no
    // exception.
    EXPECT_EQ(outcome.get().error(), "broken");
    EXPECT_EQ(active_preparation_scopes(current), 0U);
}

TEST(PreparationScope, AnAbortTheWorkMetOnItsOwnIsNoCancel) {
    // An abandoned await and this timer both end in an abort, so the scope must not take the abort
    // alone as proof of a cancel.
    auto outcome = start_on_runtime(run_in_launch_preparation(std::nullopt, &abort_own_timer));
    ASSERT_EQ(outcome.wait_for(30s), std::future_status::ready);
    const Result<int> result = outcome.get();
    ASSERT_FALSE(result);
    EXPECT_NE(result.error(), "LAUNCH_CANCELLED");
}

TEST(PreparationScope, AScopeOfTheNewGenerationDoesNotDelayTheCancelAndASecondCancelEndsIt) {
    const std::uint64_t current = begin_launch_preparation();
    auto old_scope = start_on_runtime(run_in_launch_preparation(current, &sleep_for_an_hour));
    wait_until_scopes_run(current, 1);
    // An old scope that winds down slowly holds the first cancel; the new scope must not.
    ChunkedJob slow;
    auto slow_scope = start_on_runtime(run_in_launch_preparation(current, [&slow](LaunchStop stop) {
        return await_blocking_job([&slow, stop] { return slow.run(stop, 300ms); }, true);
    }));
    wait_until_scopes_run(current, 2);
    // Started but not awaited: it moves the generation at once and then waits for the slow scope,
    // which leaves time to start a new one in between.
    auto first_cancel = start_on_runtime(cancel_launch_preparation());
    while (begin_launch_preparation() == current) std::this_thread::sleep_for(1ms);
    // current + 1 is accepted only after the move, which is why the loop above waits until the new
    // generation can be read.
    auto new_scope = start_on_runtime(run_in_launch_preparation(current + 1, &sleep_for_an_hour));
    wait_until_scopes_run(current + 1, 1);
    ASSERT_EQ(first_cancel.wait_for(30s), std::future_status::ready);
    // A wait of zero only asks for the state. The first cancel has answered while the new scope
    // still runs, so it waited for the old generation alone.
    EXPECT_EQ(new_scope.wait_for(0s), std::future_status::timeout);
    EXPECT_EQ(old_scope.get().error(), "LAUNCH_CANCELLED");
    EXPECT_EQ(slow_scope.get().error(), "LAUNCH_CANCELLED");

    // This cancel moves past current + 1, the generation the new scope belongs to, and so ends it.
    start_on_runtime(cancel_launch_preparation()).get();
    EXPECT_EQ(new_scope.get().error(), "LAUNCH_CANCELLED");
}

TEST(PreparationScope, ACheckOutsideEveryScopeAlwaysSucceeds) {
    // A default-made stop carries no generation, so the cancel below has nothing to make stale.
    const LaunchStop outside;
    EXPECT_EQ(outside.generation(), std::nullopt);
    start_on_runtime(cancel_launch_preparation()).get();
    EXPECT_TRUE(check_launch_cancelled(outside));
    EXPECT_FALSE(outside.cancelled());
}

TEST(PreparationScope, AStepThatNoticesTheCancelFirstPassesItsTextOn) {
    // The watcher sees the cancel at its next wake-up; work that finishes within the same run
    // answers itself, and its answer is the cancel text unchanged.
    const std::uint64_t current = begin_launch_preparation();
    ChunkedJob job;
    auto scope = start_on_runtime(run_in_launch_preparation(current, [&job](LaunchStop stop) {
        // Without a linger the job may return its own cancelled result before the scope abandons
        // it. The test holds whichever comes first, since both give the same text.
        return await_blocking_job([&job, stop] { return job.run(stop, 0ms); }, true);
    }));
    wait_until_scopes_run(current, 1);
    start_on_runtime(cancel_launch_preparation()).get();
    const Result<int> outcome = scope.get();
    EXPECT_TRUE(is_launch_cancelled(outcome.error()));
}

}  // namespace
}  // namespace ruvo::launch
