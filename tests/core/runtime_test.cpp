/*
 * Hands small jobs to the process-wide runtime and checks which threads they get and when it
 * counts as idle. Jobs arrive as worker tasks, blocking jobs or coroutines. They borrow the test's
 * locals by reference, so each test waits for idle before those go out of scope.
 */
#include "core/runtime.hpp"

#include <atomic>
#include <future>
#include <latch>
#include <stdexcept>
#include <thread>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include "core/runtime_asio.hpp"

namespace ruvo::core {
namespace {

using namespace std::chrono_literals;

TEST(Runtime, TasksRunOnWorkersAndMayRunAtOnce) {
    // Every worker busy at the same moment shows they are separate threads.
    const auto workers = static_cast<std::ptrdiff_t>(runtime_worker_count());
    ASSERT_GE(workers, 2);
    // Opens only once as many tasks as there are workers have arrived: with 4 workers, a runtime
    // running just 3 at once would leave them stuck and the idle wait would time out.
    std::latch all_running(workers);
    std::atomic<int> off_this_thread{0};
    const auto caller = std::this_thread::get_id();
    for (std::ptrdiff_t i = 0; i < workers; ++i) {
        spawn_task([&] {
            if (std::this_thread::get_id() != caller) ++off_this_thread;
            all_running.arrive_and_wait();
        });
    }
    ASSERT_TRUE(wait_for_runtime_idle(10s));
    EXPECT_EQ(off_this_thread.load(), workers);
}

TEST(Runtime, BlockingJobsDoNotWaitForBusyWorkers) {
    std::latch release(1);
    // One parked task per worker leaves no worker free to run the blocking job.
    for (std::size_t i = 0; i < runtime_worker_count(); ++i) spawn_task([&] { release.wait(); });
    std::promise<void> ran;
    run_blocking([&] { ran.set_value(); });
    EXPECT_EQ(ran.get_future().wait_for(60s), std::future_status::ready);
    // A zero bound only asks: the parked tasks still count as work.
    EXPECT_FALSE(wait_for_runtime_idle(0ms));
    release.count_down();
    EXPECT_TRUE(wait_for_runtime_idle(10s));
}

TEST(Runtime, ATaskThatThrowsLeavesTheRuntimeRunning) {
    spawn_task([] { throw std::runtime_error("boom"); });
    std::promise<void> ran;
    spawn_task([&] { ran.set_value(); });
    EXPECT_EQ(ran.get_future().wait_for(60s), std::future_status::ready);
    EXPECT_TRUE(wait_for_runtime_idle(10s));
}

TEST(Runtime, IdleWaitsForAwaitingCoroutines) {
    std::atomic<bool> done{false};
    // The flag is a parameter, not a capture: the closure dies with this statement, while the
    // coroutine frame lives on.
    spawn_awaitable([](std::atomic<bool>& flag) -> boost::asio::awaitable<void> {
        boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, 30ms);
        co_await timer.async_wait(boost::asio::use_awaitable);
        flag = true;
    }(done));
    EXPECT_TRUE(wait_for_runtime_idle(10s));
    EXPECT_TRUE(done);
}

}  // namespace
}  // namespace ruvo::core
