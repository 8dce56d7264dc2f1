#pragma once
// What public sharing does when the active account changes: a session started for another
// account must end, since the relay name it serves was reserved for that account.

#include <optional>
#include <string>
#include <string_view>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "hosting/local_hosting_state.hpp"

namespace ruvo::hosting {

inline constexpr std::string_view account_unreadable_text = "Your account could not be read. Try again.";

// The active account's id as a setup's owner is written: without "-", ASCII letters in lower
// case; none when no stored account is active. Fails only when the store cannot be read.
Result<std::optional<std::string>> active_account_for_hosting(const core::AppHandle* app);

// With the state's mutex held: whether the session belongs to another account than `active`.
// A session without an owner belongs to everyone.
bool session_belongs_elsewhere(const LocalHostingState& state, const std::optional<std::string>& active);

// Called after the active account was switched or an account removed: ends a session recorded
// for another account. An unreadable account store changes nothing.
void local_hosting_states(core::AppHandle& app);

}  // namespace ruvo::hosting
