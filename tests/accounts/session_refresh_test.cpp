/*
 * Checks the timer loop that calls a renewal callback once per period on a background thread.
 * Since the loop goes on after a test returns, whatever the callbacks touch is held by shared
 * pointers or is never freed.
 */
#include "accounts/session_refresh.hpp"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "support/recording_app_handle.hpp"

namespace ruvo::accounts {
namespace {

using namespace std::chrono_literals;

// The refresh task outlives the test case, so the handle it holds must too.
test::RecordingAppHandle& lasting_app() {
    // Allocated once and never deleted, so it stays valid even while static objects are destroyed
    // at exit.
    static auto* app = new test::RecordingAppHandle;
    return *app;
}

struct RenewalLog {
    std::mutex mutex;
    std::condition_variable changed;
    // One entry per pass, repeats included, so the size counts passes even if they all run on one
    // thread.
    std::multiset<std::thread::id> threads;
};

TEST(SessionRefresh, ReturnsAtOnceAndRenewsOnlyAfterTheFirstPeriod) {
    auto renewals = std::make_shared<std::atomic<int>>(0);
    // With a period of an hour, any count above zero would mean the callback ran at once.
    spawn_session_refresh(lasting_app(), std::chrono::hours(1), [renewals](core::AppHandle&) { ++*renewals; });
    EXPECT_EQ(renewals->load(), 0);
}

TEST(SessionRefresh, RenewsAgainAfterEveryPeriodOffTheCallingThread) {
    auto log = std::make_shared<RenewalLog>();
    spawn_session_refresh(lasting_app(), 5ms, [log](core::AppHandle&) {
        std::lock_guard lock(log->mutex);
        log->threads.insert(std::this_thread::get_id());
        log->changed.notify_all();
    });
    std::unique_lock lock(log->mutex);
    ASSERT_TRUE(log->changed.wait_for(lock, 30s, [&] { return log->threads.size() >= 3; }));
    // wait_for returns with the mutex held again, so reading the set is safe from the loop.
    EXPECT_EQ(log->threads.count(std::this_thread::get_id()), 0u);
}

TEST(SessionRefresh, KeepsRenewingAfterAPassThatThrew) {
    auto passes = std::make_shared<std::atomic<int>>(0);
    auto log = std::make_shared<RenewalLog>();
    spawn_session_refresh(lasting_app(), 5ms, [passes, log](core::AppHandle&) {
        // Only the first pass throws, so an entry in the log proves a later pass ran.
        if (++*passes == 1) throw std::runtime_error("store unreadable");
        std::lock_guard lock(log->mutex);
        log->threads.insert(std::this_thread::get_id());
        log->changed.notify_all();
    });
    std::unique_lock lock(log->mutex);
    EXPECT_TRUE(log->changed.wait_for(lock, 30s, [&] { return !log->threads.empty(); }));
}

}  // namespace
}  // namespace ruvo::accounts
