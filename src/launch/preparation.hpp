#pragma once
// The preparation generation: a process-wide number, 0 at start, that only grows. The front end
// reads it before a launch and hands it back; moving it on tells every preparation begun under
// an older number to stop. One mutex guards it, and every move wakes all who wait for one.

#include <chrono>
#include <cstdint>

namespace ruvo::launch {

// The current generation, read under the lock.
std::uint64_t begin_launch_preparation();

// Adds one under the lock, wakes every waiter and gives the new generation.
std::uint64_t advance_preparation_generation();

// Waits until the generation differs from `seen`; false when `timeout` passed first.
bool wait_for_preparation_change(std::uint64_t seen, std::chrono::milliseconds timeout);

}  // namespace ruvo::launch
