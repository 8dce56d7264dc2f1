#pragma once
// The managed state of Microsoft sign-in: the one current sign-in attempt, if any. The lock
// guards the reference only and is held for a copy or a swap, never across a wait.

#include <memory>
#include <mutex>
#include <string_view>

#include "accounts/login_session.hpp"

namespace ruvo::accounts {

struct OAuthState {
    static constexpr std::string_view managed_state_name = "OAuthState";

    std::mutex mutex;
    std::shared_ptr<LoginSession> session;  // the current attempt; guarded by `mutex`

    std::shared_ptr<LoginSession> current() {
        std::lock_guard lock(mutex);
        return session;
    }
    // Makes `next` current; the previous attempt, if any, is dropped.
    void replace(std::shared_ptr<LoginSession> next) {
        std::lock_guard lock(mutex);
        session = std::move(next);
    }
    void clear() { replace(nullptr); }
    // Empties the state only while `taken` is still current, so a poll that took an older
    // attempt never drops the one a newer start made current. True when it did.
    bool clear_if_current(const std::shared_ptr<LoginSession>& taken) {
        std::lock_guard lock(mutex);
        if (!taken || session != taken) return false;
        session.reset();
        return true;
    }
};

}  // namespace ruvo::accounts
