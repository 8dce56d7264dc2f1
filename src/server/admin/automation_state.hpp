#pragma once
// The managed state of the local server's automation: the notice of how the last automatic
// action ended, the lock that lets one consistent backup, restart or restore run at a time, and
// the count of events (a manual stop, a change of the schedule lists) that call off a planned
// restart or the start after a backup.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/async_lock.hpp"

namespace ruvo::server {

class AutomationState {
public:
    static constexpr std::string_view managed_state_name = "AutomationState";

    // One consistent backup, restart or restore at a time; only ever tried.
    core::AsyncLock runs;

    // Only raised, one at a time; readers compare it with a value they read earlier.
    std::atomic<std::uint64_t> cancel_generation{0};

    std::optional<std::string> notice() const {
        std::lock_guard lock(mutex_);
        return notice_;
    }
    // Replaces an earlier notice.
    void set_notice(std::string text) {
        std::lock_guard lock(mutex_);
        notice_ = std::move(text);
    }

private:
    mutable std::mutex mutex_;
    std::optional<std::string> notice_;
};

}  // namespace ruvo::server
