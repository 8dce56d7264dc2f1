/*
 * Holds one counter under a mutex and pairs it with a condition variable, so a thread can sleep
 * until the number it was given is out of date.
 */
#include "launch/preparation.hpp"

#include <condition_variable>
#include <mutex>

namespace ruvo::launch {
namespace {

struct Preparation {
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t generation = 0;
};

Preparation& preparation() {
    // Built on first use, and the language makes that initialisation happen once even when threads
    // race to it.
    static Preparation instance;
    return instance;
}

}  // namespace

std::uint64_t begin_launch_preparation() {
    auto& p = preparation();
    std::lock_guard lock(p.mutex);
    return p.generation;
}

std::uint64_t advance_preparation_generation() {
    auto& p = preparation();
    std::uint64_t next = 0;
    {
        std::lock_guard lock(p.mutex);
        next = ++p.generation;
    }
    // Called after the lock is released, so a woken waiter does not run straight into a held
    // mutex.
    p.changed.notify_all();
    return next;
}

bool wait_for_preparation_change(std::uint64_t seen, std::chrono::milliseconds timeout) {
    auto& p = preparation();
    std::unique_lock lock(p.mutex);
    // The predicate is checked before sleeping, so a change made before the call returns true at
    // once, and a spurious wake-up goes back to waiting.
    return p.changed.wait_for(lock, timeout, [&] { return p.generation != seen; });
}

}  // namespace ruvo::launch
