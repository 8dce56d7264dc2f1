#pragma once
// Switching and removing accounts. They sit with the dispatcher because each also tells local
// hosting that the active account may have changed.

#include <string>

#include "core/app_handle.hpp"
#include "core/result.hpp"

namespace ruvo::commands {

// Makes `id` the active account, then lets local hosting act on the change; "Account not
// found" (nothing written, hosting not told) when no account has that id.
Result<void> set_active_account(core::AppHandle& app, std::string id);

// Removes every account with `id` (also none), then lets local hosting act on the change.
Result<void> remove_account(core::AppHandle& app, std::string id);

}  // namespace ruvo::commands
