#pragma once
// The periodic renewal of the saved accounts' Minecraft tokens.

#include <chrono>
#include <functional>

#include "core/app_handle.hpp"

namespace ruvo::accounts {

inline constexpr std::chrono::milliseconds session_refresh_period = std::chrono::seconds(600);

// One renewal pass over the stored accounts.
using TokenRenewal = std::function<void(core::AppHandle&)>;

// Renews the stored Minecraft tokens of the saved accounts. There is no account store in this
// version, so there are no tokens to renew and this does nothing.
void renew_stored_tokens(core::AppHandle& app);

// Starts on the runtime a task that forever waits `period` and then runs `renew`, so the first
// renewal comes one period after the start. Returns at once; the task is never stopped, so
// `app` must live as long as the process.
void spawn_session_refresh(core::AppHandle& app, std::chrono::milliseconds period = session_refresh_period,
                           TokenRenewal renew = renew_stored_tokens);

}  // namespace ruvo::accounts
