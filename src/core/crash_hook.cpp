/*
 * Keeps one process-wide kill point, a journal and step pair, and kills the process when
 * crash_point is called with that same pair. Arming stores the pair under the mutex and raises the
 * atomic flag last. Until then crash_point returns on the flag alone, without taking the lock.
 */
#include "core/crash_hook.hpp"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace ruvo::core {

namespace {

struct ArmedPoint {
    std::mutex mutex;
    std::string journal;
    std::string step;
    std::atomic<bool> armed{false};
};

ArmedPoint& armed_point() {
    static ArmedPoint point;
    return point;
}

}  // namespace

void arm_crash_hook(std::string journal, std::string step) {
    auto& point = armed_point();
    std::lock_guard lock(point.mutex);
    point.journal = std::move(journal);
    point.step = std::move(step);
    point.armed.store(true);
}

Result<void> arm_crash_hook(std::string_view kill_point) {
    // The first colon splits: "a:b:c" gives journal "a" and step "b:c", while ":b" and "a:" are
    // refused.
    const auto colon = kill_point.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == kill_point.size())
        return fail("A kill point reads JOURNAL:STEP.");
    arm_crash_hook(std::string(kill_point.substr(0, colon)), std::string(kill_point.substr(colon + 1)));
    return {};
}

void crash_point(std::string_view journal, std::string_view step) {
    auto& point = armed_point();
    if (!point.armed.load()) return;
    std::lock_guard lock(point.mutex);
    // SIGKILL cannot be caught, so no destructor or exit handler tidies up first.
    if (point.journal == journal && point.step == step) ::kill(::getpid(), SIGKILL);
}

}  // namespace ruvo::core
