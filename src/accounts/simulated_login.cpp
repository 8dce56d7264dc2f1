#include "accounts/simulated_login.hpp"

#include <algorithm>

namespace ruvo::accounts {

std::atomic<std::uint32_t> SIMULATED_LOGIN_RATE_LIMITS{0};

void simulate_login_rate_limits(std::uint32_t count) {
    SIMULATED_LOGIN_RATE_LIMITS.exchange(std::min(count, max_simulated_login_failures));
}

Result<void> take_simulated_login_failure() {
    std::uint32_t left = SIMULATED_LOGIN_RATE_LIMITS.load();
    // A plain decrement could take the count below 0 when two logins race at 1.
    while (left > 0) {
        if (SIMULATED_LOGIN_RATE_LIMITS.compare_exchange_weak(left, left - 1)) {
            return fail("Minecraft login failed (429 Too Many Requests): simulated in developer settings");
        }
    }
    return {};
}

}  // namespace ruvo::accounts
