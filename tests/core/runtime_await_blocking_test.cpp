/*
 * Exercises await_blocking, which moves a blocking job off the task workers and resumes the
 * waiting coroutine with the job's result or exception. The first tests start a coroutine on the
 * runtime and block the test thread until it ends; the last one fills the runtime with waiting
 * tasks.
 */
#include <atomic>
#include <future>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include "core/runtime.hpp"
#include "core/runtime_asio.hpp"

namespace ruvo::core {
namespace {

using namespace std::chrono_literals;

// Blocks the calling thread, so call it from the test and not from a runtime worker, which the
// task itself may need. An exception that leaves the task is rethrown by get().
template <class T>
T run_awaiting_task(boost::asio::awaitable<T> task) {
    return boost::asio::co_spawn(runtime_executor(), std::move(task), boost::asio::use_future).get();
}

TEST(AwaitBlocking, TheJobRunsOnThePoolAndTheTaskResumesWithItsResult) {
    std::thread::id job_thread;
    auto outcome = run_awaiting_task([](std::thread::id& seen) -> boost::asio::awaitable<std::string> {
        const auto before = std::this_thread::get_id();
        auto text = co_await await_blocking([&seen] {
            seen = std::this_thread::get_id();
            return std::string(100, 'x');
        });
        EXPECT_NE(seen, before);
        co_return text;
    }(job_thread));
    EXPECT_EQ(outcome, std::string(100, 'x'));
}

TEST(AwaitBlocking, AJobsExceptionIsRethrownInTheTask) {
    auto outcome = run_awaiting_task([]() -> boost::asio::awaitable<std::string> {
        try {
            co_await await_blocking([]() -> int { throw std::runtime_error("disk gone"); });
        } catch (const std::runtime_error& e) {
            co_return e.what();
        }
        co_return "no exception";
    }());
    EXPECT_EQ(outcome, "disk gone");
}

TEST(AwaitBlocking, AWaitingJobHoldsNoTaskWorker) {
    // As many tasks wait on blocked jobs as there are workers; another task still runs.
    const auto workers = runtime_worker_count();
    std::latch release(1);
    std::atomic<int> resumed{0};
    for (std::size_t i = 0; i < workers; ++i) {
        // The latch and counter are parameters, not captures: the lambda object dies with this
        // statement, while its coroutine runs on.
        spawn_awaitable([](std::latch& gate, std::atomic<int>& count) -> boost::asio::awaitable<void> {
            co_await await_blocking([&gate] {
                gate.wait();
                return 1;
            });
            ++count;
        }(release, resumed));
    }
    std::promise<void> ran;
    spawn_task([&] { ran.set_value(); });
    // If the jobs held the workers, this would time out. EXPECT lets the test go on to open the
    // latch even then.
    EXPECT_EQ(ran.get_future().wait_for(60s), std::future_status::ready);
    release.count_down();
    // The tasks refer to locals of this test, so they must finish before it returns.
    EXPECT_TRUE(wait_for_runtime_idle(10s));
    EXPECT_EQ(resumed.load(), static_cast<int>(workers));
}

}  // namespace
}  // namespace ruvo::core
