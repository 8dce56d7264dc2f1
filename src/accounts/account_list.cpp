#include "accounts/account_list.hpp"

#include <utility>

#include "accounts/account_store.hpp"
#include "accounts/session_refresh.hpp"
#include "core/runtime_asio.hpp"

namespace ruvo::accounts {

AccountList account_list_of(const AccountStore& store) {
    AccountList list{.accounts = {}, .active_account_id = store.active_account_id};
    list.accounts.reserve(store.accounts.size());
    for (const StoredAccount& account : store.accounts) {
        list.accounts.push_back(make_account_summary(account.id, account.username));
    }
    return list;
}

Result<AccountList> list_accounts(std::shared_ptr<core::AppHandle> app) {
    // The task keeps its own copy of the handle: the answer does not wait for it.
    core::spawn_awaitable(refresh_account_session(app, RenewalMode::OnDemand));
    auto store = load_account_store(app.get());
    if (!store) return fail(std::move(store.error()));
    return account_list_of(*store);
}

}  // namespace ruvo::accounts
