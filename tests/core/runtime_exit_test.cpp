// The runtime's exit: what it cancels, what it refuses, what it waits for and for how long.
// Each case stops the process-wide runtime and starts a fresh one for the next.

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <string>
#include <thread>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/runtime.hpp"
#include "core/runtime_asio.hpp"

namespace ruvo::core {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class RuntimeExit : public ::testing::Test {
protected:
    void SetUp() override { start_runtime(); }
    void TearDown() override { start_runtime(); }
};

// Flags its destruction: the end of the coroutine frame that holds it.
struct FrameEnd {
    std::shared_ptr<std::promise<void>> ended = std::make_shared<std::promise<void>>();
    FrameEnd() = default;
    FrameEnd(FrameEnd&& other) noexcept : ended(std::exchange(other.ended, nullptr)) {}
    ~FrameEnd() {
        if (ended) ended->set_value();
    }
};

TEST_F(RuntimeExit, CancelsSuspendedCoroutinesAndDrainsTheBlockingPool) {
    FrameEnd timer_frame;
    auto timer_frame_ended = timer_frame.ended->get_future();
    std::atomic<bool> woke{false};
    std::latch timer_waiting(1);
    spawn_awaitable([](FrameEnd, std::atomic<bool>& flag, std::latch& waiting) -> boost::asio::awaitable<void> {
        boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, 1h);
        waiting.count_down();
        co_await timer.async_wait(boost::asio::use_awaitable);
        flag = true;
    }(std::move(timer_frame), woke, timer_waiting));
    timer_waiting.wait();

    // A coroutine whose blocking job is still running when the exit begins: the job runs to its
    // end (files get written), the coroutine does not go on. The exit waits for the job to have
    // started, or a busy machine could end the coroutine before it ever handed the job over.
    std::latch job_started(1);
    std::latch job_may_end(1);
    std::atomic<bool> job_ran{false};
    std::atomic<bool> resumed{false};
    spawn_awaitable([](std::latch& started, std::latch& may_end, std::atomic<bool>& ran,
                       std::atomic<bool>& went_on) -> boost::asio::awaitable<void> {
        co_await await_blocking([&] {
            started.count_down();
            may_end.wait();
            ran = true;
            return 0;
        });
        went_on = true;
    }(job_started, job_may_end, job_ran, resumed));
    job_started.wait();

    auto stopped = std::async(std::launch::async, [] { return stop_runtime(60s); });
    // Refused as soon as the exit has begun; the blocking job holds it in its drain till then.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (spawn_task([] {}) && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    job_may_end.count_down();

    EXPECT_THAT(stopped.get().still_running, IsEmpty());
    EXPECT_TRUE(job_ran);
    EXPECT_FALSE(resumed);
    EXPECT_EQ(timer_frame_ended.wait_for(0s), std::future_status::ready);
    EXPECT_FALSE(woke);
}

TEST_F(RuntimeExit, RefusesNewWorkUntilStartedAgain) {
    std::latch holding(1);
    std::latch release(1);
    std::promise<std::pair<bool, bool>> refused_from_job;
    ASSERT_TRUE(run_blocking([&] {
        holding.count_down();
        release.wait();
        refused_from_job.set_value({spawn_task([] {}), run_blocking([] {})});
    }));
    holding.wait();
    auto stopped = std::async(std::launch::async, [] { return stop_runtime(60s); });
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (spawn_task([] {}) && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    release.count_down();
    EXPECT_EQ(refused_from_job.get_future().get(), std::make_pair(false, false));
    EXPECT_THAT(stopped.get().still_running, IsEmpty());

    // A refused job is dropped unrun, and so is its state.
    auto kept = std::make_shared<int>(0);
    EXPECT_FALSE(spawn_task([kept] { ++*kept; }));
    EXPECT_FALSE(run_blocking([kept] { ++*kept; }, "late"));
    EXPECT_EQ(kept.use_count(), 1);
    EXPECT_EQ(*kept, 0);
    EXPECT_THAT(stop_runtime(1s).still_running, IsEmpty());

    start_runtime();
    std::promise<void> ran;
    EXPECT_TRUE(spawn_task([&] { ran.set_value(); }));
    EXPECT_EQ(ran.get_future().wait_for(60s), std::future_status::ready);
}

TEST_F(RuntimeExit, NamesTheJobsThatOutliveTheBoundAndDoesNotWaitForThem) {
    // Shared with the jobs, which go on after this test's frame has gone.
    auto release = std::make_shared<std::latch>(1);
    auto started = std::make_shared<std::latch>(2);
    ASSERT_TRUE(run_blocking([release, started] {
        started->count_down();
        release->wait();
    }, "command slow_read"));
    const auto line = __LINE__ + 1;
    ASSERT_TRUE(spawn_task([release, started] {
        started->count_down();
        release->wait();
    }));
    started->wait();

    ::testing::internal::CaptureStderr();
    const auto stopped = stop_runtime(50ms);
    const auto log = ::testing::internal::GetCapturedStderr();
    release->count_down();

    ASSERT_EQ(stopped.still_running.size(), 2u);
    EXPECT_EQ(stopped.still_running[0], "command slow_read");
    EXPECT_THAT(stopped.still_running[1], EndsWith("runtime_exit_test.cpp:" + std::to_string(line)));
    EXPECT_THAT(log, HasSubstr("2 job(s) still running"));
    EXPECT_THAT(log, HasSubstr("command slow_read"));
    EXPECT_THAT(log, HasSubstr(stopped.still_running[1]));
}

TEST(RuntimeJobName, IsThePlaceBelowTheSourceFolder) {
    struct Case {
        std::string_view file;
        std::string name;
    };
    for (const auto& [file, name] : {Case{"src/skins/player_search.cpp", "skins/player_search.cpp:71"},
                                     Case{"/work/x/src/skins/player_search.cpp", "skins/player_search.cpp:71"},
                                     Case{"/work/src/x/src/core/zip/a.cpp", "core/zip/a.cpp:71"},
                                     Case{"tests/core/a.cpp", "tests/core/a.cpp:71"}}) {
        EXPECT_EQ(job_name(file, 71), name) << file;
    }
}

}  // namespace
}  // namespace ruvo::core
