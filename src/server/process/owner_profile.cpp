/*
 * Looks up the active account by id and copies out its id and name. Having no owner is an empty
 * success, so callers can tell it from a store that failed to load.
 */
#include "server/process/owner_profile.hpp"

#include "accounts/account_store.hpp"

namespace ruvo::server {

Result<std::optional<OwnerProfile>> active_owner_profile(const core::AppHandle& app) {
    auto store = accounts::load_account_store(&app);
    if (!store) return fail(std::move(store.error()));
    if (!store->active_account_id) return std::optional<OwnerProfile>{};
    for (const auto& account : store->accounts) {
        if (account.id == *store->active_account_id) {
            return std::optional<OwnerProfile>(OwnerProfile{account.id, account.username});
        }
    }
    return std::optional<OwnerProfile>{};
}

}  // namespace ruvo::server
