#include "hosting/account_change.hpp"

#include <algorithm>

#include "accounts/account_store.hpp"
#include "core/text/utf8.hpp"

namespace ruvo::hosting {

Result<std::optional<std::string>> hosting_account_id(const core::AppHandle* app) {
    auto store = accounts::load_account_store(app);
    if (!store) return fail(std::move(store.error()));
    if (!store->active_account_id) return std::optional<std::string>{};
    const auto active = std::ranges::find(store->accounts, *store->active_account_id, &accounts::StoredAccount::id);
    if (active == store->accounts.end()) return std::optional<std::string>{};
    std::string id = active->id;
    std::erase(id, '-');
    return std::optional<std::string>(core::to_lower_unicode(id));
}

void local_hosting_states(core::AppHandle& app) {
    // Whether the store reads or not, there is no sharing session to compare the id with yet.
    static_cast<void>(hosting_account_id(&app));
}

}  // namespace ruvo::hosting
