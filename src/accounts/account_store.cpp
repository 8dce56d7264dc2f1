/*
 * Loads, edits and saves the accounts file, with each account's tokens sealed for the current user
 * on disk and plain in memory. A load parses the file and opens each sealed part; a save seals the
 * accounts again and replaces the whole file. Edits go through change_account_store, which takes
 * the process-wide lock, loads, runs the caller's change and saves. The load and save helpers in
 * store_detail do not lock, so their callers must hold the mutex first. A sealed part that cannot
 * be opened is carried through memory and written back unchanged unless new tokens replace it.
 */
#include "accounts/account_store.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "core/atomic_file.hpp"
#include "core/base64.hpp"
#include "core/folders.hpp"
#include "core/json_store.hpp"
#include "core/read_file.hpp"
#include "core/text/utf8.hpp"
#include "platform/data_protection.hpp"

namespace ruvo::accounts {

namespace fs = std::filesystem;

namespace store_detail {

constexpr std::string_view not_utf8_text = "stream did not contain valid UTF-8";
constexpr std::string_view unknown_folder_text = "The app data folder of the launcher is not known.";

// Every load-change-save sequence of the process, and every load (which may save), runs under it.
std::mutex& store_mutex() {
    static std::mutex mutex;
    return mutex;
}

// change_account_store refuses to go on when savable is false; load_account_store ignores the flag
// and returns the empty store.
struct LoadedAccounts {
    AccountStore store;
    // False when the file could neither be parsed nor moved aside: writing would destroy it.
    bool savable = true;
};

bool has_refresh_token(const StoredAccount& account) {
    return !account.msa_refresh_token.empty() || !account.mc_refresh_token.empty();
}

bool has_tokens(const StoredAccount& account) {
    return !account.msa_refresh_token.empty() || !account.mc_access_token.empty() ||
           !account.mc_refresh_token.empty();
}

// The caller must have checked that secrets_protected holds a value. Decoding, unsealing and
// parsing can each fail, and open_account_secrets treats the three alike by keeping the sealed
// text.
Result<StoredAccount> open_sealed(const DiskAccount& disk) {
    auto blob = core::decode_base64(*disk.secrets_protected);
    if (!blob) return fail(std::move(blob.error()));
    auto plain = platform::unprotect_for_current_user(*blob, account_secrets_entropy);
    if (!plain) return fail(std::move(plain.error()));
    auto secrets = read_account_secrets(*plain);
    if (!secrets) return fail(std::move(secrets.error()));
    return StoredAccount{.id = disk.id,
                         .username = disk.username,
                         .msa_refresh_token = std::move(secrets->msa_refresh_token),
                         .mc_access_token = std::move(secrets->mc_access_token),
                         .mc_refresh_token = std::move(secrets->mc_refresh_token),
                         .expires_at = disk.expires_at,
                         .unopened = std::nullopt};
}

// Seals all accounts into a fresh DiskStore before touching the file, so a sealing error on the
// third of five accounts leaves the old file whole.
Result<void> save_to(const fs::path& path, const AccountStore& store) {
    DiskStore disk{.active_account_id = store.active_account_id, .accounts = {}};
    disk.accounts.reserve(store.accounts.size());
    for (const StoredAccount& account : store.accounts) {
        auto sealed = seal_account_secrets(account);
        if (!sealed) return fail(std::move(sealed.error()));
        disk.accounts.push_back(std::move(*sealed));
    }
    return core::write_file_atomic(path, write_disk_store(disk), core::file_mode_secret);
}

// The load proper; the caller holds the store lock.
Result<LoadedAccounts> load_from(const fs::path& path) {
    auto bytes = core::read_file_bytes(path);
    // A missing file counts as an empty, savable store, which lets the first sign-in create it.
    if (!bytes && bytes.error() == ENOENT) return LoadedAccounts{};
    if (!bytes) return fail(os_error_text(bytes.error()));
    // Unlike an unparsable file, bytes that are not text are left where they are.
    if (!core::is_valid_utf8(*bytes)) return fail(std::string(not_utf8_text));

    auto disk = read_disk_store(*bytes);
    // Moving the unparsable file aside frees the path for a new one; if that fails, savable is
    // false and change_account_store will not replace the file.
    if (!disk) return LoadedAccounts{.store = {}, .savable = core::set_unparsable_store_aside(path)};

    LoadedAccounts loaded;
    loaded.store.active_account_id = std::move(disk->active_account_id);
    loaded.store.accounts.reserve(disk->accounts.size());
    bool any_plain = false;
    for (const DiskAccount& account : disk->accounts) {
        OpenedAccount opened = open_account_secrets(account);
        any_plain = any_plain || opened.stored_in_plain;
        loaded.store.accounts.push_back(std::move(opened.account));
    }
    if (any_plain) {
        // Calls save_to directly because the lock is already held and the mutex is not recursive.
        // After a failed save the loaded tokens are still returned, and a later load that finds
        // them in plain tries again.
        if (auto saved = save_to(path, loaded.store); !saved) {
            fmt::print(stderr, "[RUVO] Could not protect saved accounts: {}\n", saved.error());
        }
    }
    return loaded;
}

std::string not_savable_text(const fs::path& path) {
    return fmt::format("{} could not be read nor moved aside, so it is left as it is and not written over.",
                       path.string());
}

}  // namespace store_detail


Result<fs::path> accounts_file_path(const core::AppHandle* app) {
    const fs::path folder = core::app_data_folder(app);
    // Tokens never go to a folder relative to wherever the launcher was started.
    if (folder.empty() || folder.is_relative()) return fail(std::string(store_detail::unknown_folder_text));
    return folder / accounts_file_name;
}

Result<AccountStore> load_account_store(const core::AppHandle* app) {
    auto path = accounts_file_path(app);
    if (!path) return fail(std::move(path.error()));
    std::lock_guard hold(store_detail::store_mutex());
    auto loaded = store_detail::load_from(*path);
    if (!loaded) return fail(std::move(loaded.error()));
    return std::move(loaded->store);
}

Result<void> save_account_store(const core::AppHandle* app, const AccountStore& store) {
    auto path = accounts_file_path(app);
    if (!path) return fail(std::move(path.error()));
    std::lock_guard hold(store_detail::store_mutex());
    return store_detail::save_to(*path, store);
}

Result<void> change_account_store(const core::AppHandle* app,
                                  const std::function<Result<void>(AccountStore&)>& change) {
    auto path = accounts_file_path(app);
    if (!path) return fail(std::move(path.error()));
    std::lock_guard hold(store_detail::store_mutex());
    auto loaded = store_detail::load_from(*path);
    if (!loaded) return fail(std::move(loaded.error()));
    if (!loaded->savable) return fail(store_detail::not_savable_text(*path));
    // Leaving before save_to discards whatever the failed change had already edited in memory.
    if (auto changed = change(loaded->store); !changed) return changed;
    return store_detail::save_to(*path, loaded->store);
}

Result<void> select_active_account(const core::AppHandle* app, std::string_view id) {
    return change_account_store(app, [id](AccountStore& store) -> Result<void> {
        const bool known = std::ranges::any_of(store.accounts, [id](const auto& account) { return account.id == id; });
        if (!known) return fail(std::string(account_not_found_text));
        store.active_account_id = std::string(id);
        return {};
    });
}

Result<void> remove_account_from_store(const core::AppHandle* app, std::string_view id) {
    return change_account_store(app, [id](AccountStore& store) -> Result<void> {
        std::erase_if(store.accounts, [id](const StoredAccount& account) { return account.id == id; });
        // Runs after the erase, so front() is a survivor. With accounts A, B, A and A active,
        // removing A leaves B, which becomes active. An unset active id equals no text and stays
        // unset.
        if (store.active_account_id == id) {
            store.active_account_id = store.accounts.empty()
                                          ? std::nullopt
                                          : std::optional<std::string>(store.accounts.front().id);
        }
        return {};
    });
}

void put_signed_in_account(AccountStore& store, StoredAccount account) {
    // Ids may repeat: a later account with the same id stays, and lookups by id find the replaced
    // one first.
    const auto same = std::ranges::find(store.accounts, account.id, &StoredAccount::id);
    if (same != store.accounts.end()) {
        *same = std::move(account);
    } else {
        store.accounts.push_back(std::move(account));
    }
}

Result<void> store_signed_in_account(const core::AppHandle* app, StoredAccount account, SignedInAccount active) {
    return change_account_store(app, [&account, active](AccountStore& store) -> Result<void> {
        // The id is copied before the next line moves the account away; the other order would read
        // a moved-from string.
        if (active == SignedInAccount::make_active) store.active_account_id = account.id;
        put_signed_in_account(store, std::move(account));
        return {};
    });
}

Result<StoredAccount> active_account(const core::AppHandle* app) {
    auto store = load_account_store(app);
    if (!store) return fail(std::move(store.error()));
    if (store->active_account_id) {
        const auto found = std::ranges::find(store->accounts, *store->active_account_id, &StoredAccount::id);
        // Moving out is fine since the store is this call's own copy. An active id that names no
        // account falls through to the same error as no id.
        if (found != store->accounts.end()) return std::move(*found);
    }
    return fail(std::string(not_signed_in_text));
}

Result<DiskAccount> seal_account_secrets(const StoredAccount& account) {
    // The plain token fields stay empty here, and the JSON field list omits empty ones, so no
    // token key is written.
    DiskAccount disk{.id = account.id, .username = account.username, .expires_at = account.expires_at};
    // The kept sealed text is used only while the account has no tokens; once fresh ones are set,
    // they are sealed instead and the old text is dropped. The expiry comes from the same old
    // record, since the load set the in-memory one to 0.
    if (account.unopened && !store_detail::has_tokens(account)) {
        disk.secrets_protected = account.unopened->secrets_protected;
        disk.expires_at = account.unopened->expires_at;
        return disk;
    }
    const AccountSecrets secrets{account.msa_refresh_token, account.mc_access_token, account.mc_refresh_token};
    auto blob = platform::protect_for_current_user(write_account_secrets(secrets), account_secrets_entropy);
    if (!blob) return fail(std::move(blob.error()));
    disk.secrets_protected = core::encode_base64(*blob);
    return disk;
}

OpenedAccount open_account_secrets(const DiskAccount& disk) {
    OpenedAccount opened;
    StoredAccount& account = opened.account;
    if (!disk.secrets_protected) {
        account = StoredAccount{.id = disk.id,
                                .username = disk.username,
                                .msa_refresh_token = disk.msa_refresh_token,
                                .mc_access_token = disk.mc_access_token,
                                .mc_refresh_token = disk.mc_refresh_token,
                                .expires_at = disk.expires_at,
                                .unopened = std::nullopt};
        // An account without any token is not marked, so it causes no save on load.
        opened.stored_in_plain = store_detail::has_tokens(account);
    } else if (auto sealed = store_detail::open_sealed(disk)) {
        account = std::move(*sealed);
    } else {
        account = StoredAccount{.id = disk.id, .username = disk.username};
        account.unopened = UnopenedSecrets{*disk.secrets_protected, disk.expires_at};
    }
    // A record with only an access token and expires_at 5000 loads with 0. For an unopened part
    // only the in-memory expiry is cleared; the value from disk lives on in unopened.
    if (!store_detail::has_refresh_token(account)) account.expires_at = 0;
    return opened;
}

AccountSummary make_account_summary(std::string id, std::string username) {
    return {std::move(id), std::move(username), {}};
}

}  // namespace ruvo::accounts
