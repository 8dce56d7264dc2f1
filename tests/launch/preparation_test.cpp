/*
 * Tests the generation counter by itself: reading it, moving it by one, and waiting until it
 * differs from a value seen earlier.
 */
#include "launch/preparation.hpp"

#include <future>

#include <gtest/gtest.h>

namespace ruvo::launch {
namespace {

using namespace std::chrono_literals;

TEST(PreparationGeneration, ReadingChangesNothingAndEveryMoveAddsOne) {
    const std::uint64_t start = begin_launch_preparation();
    EXPECT_EQ(begin_launch_preparation(), start);
    EXPECT_EQ(advance_preparation_generation(), start + 1);
    EXPECT_EQ(begin_launch_preparation(), start + 1);
}

TEST(PreparationGeneration, AMoveWakesEveryWaiter) {
    const std::uint64_t seen = begin_launch_preparation();
    auto first = std::async(std::launch::async, [&] { return wait_for_preparation_change(seen, 10s); });
    auto second = std::async(std::launch::async, [&] { return wait_for_preparation_change(seen, 10s); });
    // Still blocked after 50 ms, so the waiter's later true comes from the move and not from an
    // early return.
    EXPECT_EQ(first.wait_for(50ms), std::future_status::timeout);
    advance_preparation_generation();
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(second.get());
}

TEST(PreparationGeneration, AWaiterSeesAMoveMadeBeforeItWaited) {
    const std::uint64_t seen = begin_launch_preparation();
    advance_preparation_generation();
    EXPECT_TRUE(wait_for_preparation_change(seen, 0ms));
    // seen + 1 is already the current value, so nothing changes and the 20 ms run out.
    EXPECT_FALSE(wait_for_preparation_change(seen + 1, 20ms));
}

}  // namespace
}  // namespace ruvo::launch
