#pragma once
// The managed state of the local server's automation: the notice of the last recovered restore,
// the lock that lets one scheduled restart or backup run at a time, and the count of manual
// stops, by which a scheduled run notices that the player stopped the server meanwhile.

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

    // One scheduled restart or backup at a time.
    core::AsyncLock runs;

    // One more for every stop the player asked for.
    std::atomic<std::uint64_t> stop_counter{0};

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
