#pragma once
// The records of the account store: accounts.json as it is on disk (DiskStore, DiskAccount), the
// sealed part of one account (AccountSecrets), the accounts in memory (StoredAccount,
// AccountStore) and what the front end sees of them (AccountSummary, AccountList).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/schema.hpp"
#include "core/result.hpp"

namespace ruvo::accounts {

// One account in accounts.json. A file the store wrote holds `secrets_protected` and no token
// keys; token keys appear only in files written by hand or by old releases.
struct DiskAccount {
    std::string id;
    std::string username;
    std::optional<std::string> secrets_protected;  // base64 of the sealed AccountSecrets
    std::string msa_refresh_token;
    std::string mc_access_token;
    std::string mc_refresh_token;
    std::int64_t expires_at = 0;
    bool operator==(const DiskAccount&) const = default;
};

struct DiskStore {
    std::optional<std::string> active_account_id;
    std::vector<DiskAccount> accounts;
    bool operator==(const DiskStore&) const = default;
};

// The plain content of `secrets_protected`.
struct AccountSecrets {
    std::string msa_refresh_token;
    std::string mc_access_token;
    std::string mc_refresh_token;
    bool operator==(const AccountSecrets&) const = default;
};

// A sealed part this user could not open (another key, a damaged file). It is written back as
// it was, so that a passing failure does not cost the user their sign-in.
struct UnopenedSecrets {
    std::string secrets_protected;  // exactly as read
    std::int64_t expires_at = 0;    // as read, beside it
    bool operator==(const UnopenedSecrets&) const = default;
};

// An account in memory, tokens in plain. `expires_at` is the Minecraft access token's expiry in
// Unix seconds, 0 when unknown.
struct StoredAccount {
    std::string id;
    std::string username;
    std::string msa_refresh_token;
    std::string mc_access_token;
    std::string mc_refresh_token;
    std::int64_t expires_at = 0;
    // Set by a load that could not open the account's sealed part; the tokens are then empty.
    // A sign-in replaces the whole account and so drops it.
    std::optional<UnopenedSecrets> unopened;
    bool operator==(const StoredAccount&) const = default;
};

// The accounts in file order (ids are not unique) and the active id, which may name none of them.
struct AccountStore {
    std::vector<StoredAccount> accounts;
    std::optional<std::string> active_account_id;
    bool operator==(const AccountStore&) const = default;
};

// An account as the front end sees it: never a token.
struct AccountSummary {
    std::string id;
    std::string username;
    std::string avatar_url;  // always empty
    bool operator==(const AccountSummary&) const = default;
};

struct AccountList {
    std::vector<AccountSummary> accounts;
    std::optional<std::string> active_account_id;  // as stored, even when it names no account
    bool operator==(const AccountList&) const = default;
};

namespace records_detail {
inline constexpr auto is_empty_text = [](const std::string& text) { return text.empty(); };
}  // namespace records_detail

constexpr auto json_fields(json::For<DiskAccount>) {
    using json::field;
    return json::record<DiskAccount>(
        "DiskAccount", field("id", &DiskAccount::id), field("username", &DiskAccount::username),
        field("secrets_protected", &DiskAccount::secrets_protected).omit_if_none(),
        field("msa_refresh_token", &DiskAccount::msa_refresh_token).or_empty().omit_if(records_detail::is_empty_text),
        field("mc_access_token", &DiskAccount::mc_access_token).or_empty().omit_if(records_detail::is_empty_text),
        field("mc_refresh_token", &DiskAccount::mc_refresh_token).or_empty().omit_if(records_detail::is_empty_text),
        field("expires_at", &DiskAccount::expires_at).or_value(std::int64_t{0}));
}

constexpr auto json_fields(json::For<DiskStore>) {
    using json::field;
    return json::record<DiskStore>("DiskStore", field("active_account_id", &DiskStore::active_account_id),
                                   field("accounts", &DiskStore::accounts).or_empty());
}

constexpr auto json_fields(json::For<AccountSecrets>) {
    using json::field;
    return json::record<AccountSecrets>("AccountSecrets",
                                        field("msa_refresh_token", &AccountSecrets::msa_refresh_token),
                                        field("mc_access_token", &AccountSecrets::mc_access_token),
                                        field("mc_refresh_token", &AccountSecrets::mc_refresh_token));
}

constexpr auto json_fields(json::For<AccountSummary>) {
    using json::field;
    return json::record<AccountSummary>("AccountSummary", field("id", &AccountSummary::id),
                                        field("username", &AccountSummary::username),
                                        field("avatar_url", &AccountSummary::avatar_url));
}

constexpr auto json_fields(json::For<AccountList>) {
    using json::field;
    return json::record<AccountList>("AccountList", field("accounts", &AccountList::accounts),
                                     field("active_account_id", &AccountList::active_account_id));
}

// The texts of the records: the store's file and the sealed part are written and read only in
// account_records.cpp, so the reader and writer are instantiated there once.
std::string write_disk_store(const DiskStore& store);              // pretty, two spaces
std::string write_account_secrets(const AccountSecrets& secrets);  // compact
// The reader's own message, with its position, when the text is not a DiskStore.
Result<DiskStore> read_disk_store(std::string_view text);
Result<AccountSecrets> read_account_secrets(std::string_view text);

}  // namespace ruvo::accounts
