#pragma once
// The managed state of the local server's automation: the notice of the last recovered restore
// and the lock that lets one scheduled restart or backup run at a time.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "server/state/one_permit_lock.hpp"

namespace ruvo::server {

class AutomationState {
public:
    static constexpr std::string_view managed_state_name = "AutomationState";

    // One scheduled restart or backup at a time.
    OnePermitLock runs;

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
