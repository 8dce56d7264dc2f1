#pragma once
// The managed state of a pending Microsoft sign-in. The sign-in itself is not built yet, so
// the state only has the slot a pending sign-in will occupy; it starts, and stays, empty.

#include <mutex>
#include <optional>
#include <string_view>

namespace ruvo::accounts {

// What a sign-in keeps between its start and its completion; it gains its fields with the
// sign-in flow.
struct PendingSignIn {};

struct OAuthState {
    static constexpr std::string_view managed_state_name = "OAuthState";

    std::mutex mutex;
    std::optional<PendingSignIn> pending;  // guarded by `mutex`
};

}  // namespace ruvo::accounts
