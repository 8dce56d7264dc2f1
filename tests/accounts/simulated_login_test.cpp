/*
 * Checks the shared counter of simulated login failures: a take answers false and uses one up
 * while some are left, and true afterwards. Both tests that set it run it down to zero.
 */
#include "accounts/simulated_login.hpp"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace ruvo::accounts {
namespace {

TEST(SimulatedLogin, NothingIsSimulatedAtStart) { EXPECT_TRUE(take_simulated_login_failure()); }

TEST(SimulatedLogin, ANewCountReplacesWhatWasLeft) {
    simulate_login_rate_limits(4);
    ASSERT_FALSE(take_simulated_login_failure());
    simulate_login_rate_limits(2);
    EXPECT_FALSE(take_simulated_login_failure());
    EXPECT_FALSE(take_simulated_login_failure());
    EXPECT_TRUE(take_simulated_login_failure());
    EXPECT_EQ(SIMULATED_LOGIN_RATE_LIMITS.load(), 0u);
}

TEST(SimulatedLogin, RacingLoginsTakeEachFailureOnce) {
    // Eight threads make 1600 takes against 10 failures, so a lost or doubled decrement would
    // change the total.
    simulate_login_rate_limits(max_simulated_login_failures);
    std::atomic<int> failed{0};
    std::vector<std::jthread> logins;
    for (int t = 0; t < 8; ++t) {
        logins.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                if (!take_simulated_login_failure()) ++failed;
            }
        });
    }
    // Destroying the jthreads joins them, so the counts below are final.
    logins.clear();
    EXPECT_EQ(failed.load(), 10);
    EXPECT_EQ(SIMULATED_LOGIN_RATE_LIMITS.load(), 0u);
}

}  // namespace
}  // namespace ruvo::accounts
