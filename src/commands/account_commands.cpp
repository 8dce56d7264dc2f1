/*
 * Both commands change the account store first and go on to the hosting states only when that
 * succeeded; a failed change returns its error with hosting left alone.
 */
#include "commands/account_commands.hpp"

#include "accounts/account_store.hpp"
#include "hosting/account_change.hpp"

namespace ruvo::commands {

Result<void> set_active_account(core::AppHandle& app, std::string id) {
    if (auto selected = accounts::select_active_account(&app, id); !selected) return selected;
    hosting::local_hosting_states(app);
    return {};
}

Result<void> remove_account(core::AppHandle& app, std::string id) {
    if (auto removed = accounts::remove_account_from_store(&app, id); !removed) return removed;
    hosting::local_hosting_states(app);
    return {};
}

}  // namespace ruvo::commands
