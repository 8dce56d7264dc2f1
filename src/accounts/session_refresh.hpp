#pragma once
// The periodic renewal of the saved accounts' Minecraft tokens.

#include <chrono>
#include <functional>

#include "core/app_handle.hpp"

namespace ruvo::accounts {

inline constexpr std::chrono::milliseconds session_refresh_period = std::chrono::seconds(600);

// Who asks for a renewal, which sets how close to its expiry a token is renewed.
enum class RenewalMode { OnDemand, Launch, Periodic };

// One renewal pass over the stored accounts.
using TokenRenewal = std::function<void(core::AppHandle&)>;

// Renews the active account's session when its Minecraft token runs out soon. The renewal
// against the Minecraft and Microsoft services is not built in this version, so this renews
// nothing and leaves the store as it is.
void refresh_account_session(core::AppHandle& app, RenewalMode mode);

// Starts on the runtime a task that forever waits `period` and then runs `renew`, so the first
// renewal comes one period after the start. Returns at once; the task is never stopped, so
// `app` must live as long as the process.
void spawn_session_refresh(core::AppHandle& app, std::chrono::milliseconds period = session_refresh_period,
                           TokenRenewal renew = [](core::AppHandle& renewed) {
                               refresh_account_session(renewed, RenewalMode::Periodic);
                           });

}  // namespace ruvo::accounts
