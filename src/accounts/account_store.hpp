#pragma once
// The account store: accounts.json in the app data folder (the folder of instances.json), each
// account's three tokens sealed for the current user and kept as one base64 text. Nothing is
// cached: every operation reads the file afresh and a change writes the whole file back.
//
// One process-wide lock is held around every load-change-save sequence (and around a load,
// which may save to seal tokens it found in plain), so two sequences never lose each other's
// change. It is never held across network I/O: do the network work first, then change the
// store. A sign-in adds or replaces its account and makes it active under one hold:
//
//     auto stored = accounts::change_account_store(&app, [&](accounts::AccountStore& store) {
//         accounts::put_signed_in_account(store, account);
//         store.active_account_id = account.id;
//         return Result<void>{};
//     });
//
// or simply store_signed_in_account(&app, account, SignedInAccount::make_active).
// A change function must not call the operations below itself: the lock is not re-entrant.
//
// The `app` of every operation names the app data folder (core::app_data_folder); null means the
// launcher's default data folder.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "accounts/account_records.hpp"
#include "core/result.hpp"

namespace ruvo::core {
class AppHandle;
}

namespace ruvo::accounts {

// Bound to every sealed part; it is associated data, never key material.
inline constexpr std::string_view account_secrets_entropy = "QUAX identity.blob sealed r2";
inline constexpr std::string_view accounts_file_name = "accounts.json";

inline constexpr std::string_view account_not_found_text = "Account not found";
inline constexpr std::string_view not_signed_in_text = "Not signed in";

// <app data folder>/accounts.json, or an error when that folder is not known.
Result<std::filesystem::path> accounts_file_path(const core::AppHandle* app);

// The store on disk: empty when there is no file (nothing is created), empty when the file does
// not parse (it is moved aside). Bytes that cannot be read, or are not UTF-8, are the system's
// error and the file stays. Tokens found in plain are sealed by a save at once; a failure of that
// save is written to standard error and the load still succeeds.
Result<AccountStore> load_account_store(const core::AppHandle* app);

// Seals every account and replaces the file (mode 0600). Nothing is written when one sealing fails.
// Prefer change_account_store, which also refuses to write over a file it could not parse.
Result<void> save_account_store(const core::AppHandle* app, const AccountStore& store);

// Loads, lets `change` edit the store, and saves it, all under the store lock. A failed change
// saves nothing and is the result. A file that could neither be parsed nor moved aside is never
// written over: the change then fails with a text that says so.
Result<void> change_account_store(const core::AppHandle* app,
                                  const std::function<Result<void>(AccountStore&)>& change);

// Makes `id` (exact text) the active account and saves, also when it was active already;
// "Account not found" and nothing written when no account has it.
Result<void> select_active_account(const core::AppHandle* app, std::string_view id);

// Removes every account with `id`; when it was active, the first remaining one becomes active (or
// none). Saves also when nothing was removed.
Result<void> remove_account_from_store(const core::AppHandle* app, std::string_view id);

// Replaces the first account with the same id in place, else appends `account`.
void put_signed_in_account(AccountStore& store, StoredAccount account);

enum class SignedInAccount { keep_active, make_active };

// put_signed_in_account under one hold of the lock, then saves; with make_active the account
// also becomes the active one in the same save.
Result<void> store_signed_in_account(const core::AppHandle* app, StoredAccount account,
                                     SignedInAccount active = SignedInAccount::keep_active);

// A copy of the first account with the active id, or "Not signed in".
Result<StoredAccount> active_account(const core::AppHandle* app);

// The account as written: `secrets_protected` set, no token keys. An account whose sealed part
// could not be opened gets that part back unchanged.
Result<DiskAccount> seal_account_secrets(const StoredAccount& account);

struct OpenedAccount {
    StoredAccount account;
    bool stored_in_plain = false;  // the record carried at least one token in plain
};

// Never fails: a sealed part that cannot be opened leaves the tokens empty and `expires_at` 0.
OpenedAccount open_account_secrets(const DiskAccount& account);

AccountSummary make_account_summary(std::string id, std::string username);

}  // namespace ruvo::accounts
