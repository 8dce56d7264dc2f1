// A value behind a lock that an exception inside breaks for good.

#include "core/guarded.hpp"

#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace ruvo::core {
namespace {

TEST(Guarded, AFailureInsideBreaksTheLockForEveryLaterUse) {
    Guarded<std::vector<int>> guarded({1});
    EXPECT_EQ(guarded.with([](std::vector<int>& v) { return v.size(); }).value(), 1u);
    EXPECT_THROW((void)guarded.with([](std::vector<int>& v) {
        v.push_back(2);  // half-changed when the failure comes
        throw std::runtime_error("inside");
    }), std::runtime_error);
    EXPECT_TRUE(guarded.broken());
    const auto after = guarded.with([](std::vector<int>& v) { v.clear(); });
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error(), "poisoned lock: another task failed inside");
    EXPECT_EQ(guarded.copy_or({7}), std::vector<int>{7});
}

}  // namespace
}  // namespace ruvo::core
