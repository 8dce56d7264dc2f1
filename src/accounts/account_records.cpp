/*
 * Turns the store file and the sealed part of an account into JSON text and back, using the field
 * lists declared beside the records in the header.
 */
#include "accounts/account_records.hpp"

#include "core/json/json.hpp"

namespace ruvo::accounts {

std::string write_disk_store(const DiskStore& store) { return json::write_record_pretty(store); }

std::string write_account_secrets(const AccountSecrets& secrets) { return json::write_record_compact(secrets); }

Result<DiskStore> read_disk_store(std::string_view text) { return json::read_text<DiskStore>(text); }

Result<AccountSecrets> read_account_secrets(std::string_view text) {
    return json::read_text<AccountSecrets>(text);
}

}  // namespace ruvo::accounts
