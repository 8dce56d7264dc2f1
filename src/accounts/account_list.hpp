#pragma once
// The account list the front end shows: summaries only, never a token.

#include <memory>

#include "accounts/account_records.hpp"
#include "core/app_handle.hpp"
#include "core/result.hpp"

namespace ruvo::accounts {

// One summary per stored account, in store order, and the active id as stored.
AccountList account_list_of(const AccountStore& store);

// Starts an on-demand refresh of the active account's session as a detached task (it keeps
// `app` alive), then answers the stored accounts. The refresh runs also when the store cannot
// be read; the answer never waits for it.
Result<AccountList> list_accounts(std::shared_ptr<core::AppHandle> app);

}  // namespace ruvo::accounts
