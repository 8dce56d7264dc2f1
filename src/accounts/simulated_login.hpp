#pragma once
// Simulated rate limits of the Minecraft-services login, for trying the front end's handling of
// a refused sign-in without being refused for real.

#include <atomic>
#include <cstdint>

#include "core/result.hpp"

namespace ruvo::accounts {

inline constexpr std::uint32_t max_simulated_login_failures = 10;

// How many logins are still to fail; 0 at start.
extern std::atomic<std::uint32_t> SIMULATED_LOGIN_RATE_LIMITS;

// Replaces what is left of an earlier simulation with min(count, 10) failures to come.
void simulate_login_rate_limits(std::uint32_t count);

// Called by every login with the Xbox token before it sends its request: while failures are
// left, takes one and gives the 429 failure; otherwise succeeds.
Result<void> take_simulated_login_failure();

}  // namespace ruvo::accounts
