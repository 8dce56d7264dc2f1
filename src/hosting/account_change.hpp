#pragma once
// What public sharing does when the active account changes: a sharing session started for
// another account must end, since it joins the game's sessions as that account.

#include <optional>
#include <string>

#include "core/app_handle.hpp"
#include "core/result.hpp"

namespace ruvo::hosting {

// The active account's id as a sharing session records it: without "-", in lower case; none
// when no stored account is active. An error when the account store cannot be read.
Result<std::optional<std::string>> hosting_account_id(const core::AppHandle* app);

// Called after the active account was switched or an account removed; reports nothing. It
// would end a sharing session recorded for another account than the active one, but this
// version starts no sharing session (see local_hosting_state.hpp), so nothing ends.
void local_hosting_states(core::AppHandle& app);

}  // namespace ruvo::hosting
