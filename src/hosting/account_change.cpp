/*
 * Ends public sharing when the session's owner is no longer the active account. The active id is
 * read from the account store and brought into the form owners are written in, then compared with
 * the session under the state's mutex.
 */
#include "hosting/account_change.hpp"

#include <algorithm>

#include "accounts/account_store.hpp"

namespace ruvo::hosting {

Result<std::optional<std::string>> active_account_for_hosting(const core::AppHandle* app) {
    auto store = accounts::load_account_store(app);
    if (!store) return fail(std::string(account_unreadable_text));
    if (!store->active_account_id) return std::optional<std::string>{};
    // An active id that matches no stored account counts as no active account, not as an error.
    const auto active = std::ranges::find(store->accounts, *store->active_account_id, &accounts::StoredAccount::id);
    if (active == store->accounts.end()) return std::optional<std::string>{};
    std::string id = active->id;
    // "AB-1C" becomes "ab1c"; without this the plain comparison with owner_uuid would miss equal
    // ids.
    std::erase(id, '-');
    std::ranges::transform(id, id.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return std::optional<std::string>(std::move(id));
}

bool session_belongs_elsewhere(const LocalHostingState& state, const std::optional<std::string>& active) {
    if (!state.session || !state.session->owner_uuid) return false;
    // With no active account, a session that has an owner always belongs elsewhere.
    return !active || *active != *state.session->owner_uuid;
}

void local_hosting_states(core::AppHandle& app) {
    auto active = active_account_for_hosting(&app);
    if (!active) return;
    const auto state = app.managed_states()->get<LocalHostingState>();
    if (!state) return;
    bool stop = false;
    {
        std::lock_guard lock(state->mutex);
        stop = session_belongs_elsewhere(*state, *active);
    }
    // Only the decision is made under the lock; the mutex is free again before the stop begins.
    if (stop) stop_public_sharing(*state);
}

}  // namespace ruvo::hosting
