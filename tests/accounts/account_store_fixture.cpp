/*
 * Gives each test its own key and data folders by pointing the environment into its temp folder.
 * Secrets are sealed as this user or as another one by switching XDG_CONFIG_HOME around the
 * sealing call.
 */
#include "account_store_fixture.hpp"

#include <regex>

#include "core/base64.hpp"
#include "platform/data_protection.hpp"

namespace ruvo::accounts::store_test {

namespace fs = std::filesystem;

namespace {

std::string seal_with_key_of(const fs::path& config_home, const AccountSecrets& secrets) {
    // The sealing key depends on this variable, so the override must stay in place until the blob
    // has been made.
    test::ScopedEnv config("XDG_CONFIG_HOME", config_home.c_str());
    auto blob = platform::protect_for_current_user(write_account_secrets(secrets), account_secrets_entropy);
    if (!blob) throw std::runtime_error(blob.error());
    return core::encode_base64(*blob);
}

}  // namespace

// `env_` is declared before `app_`, so the variables are already set when the handle is built.
AccountStoreTest::AccountStoreTest()
    : env_({{"XDG_CONFIG_HOME", (temp / "config").c_str()},
            {"XDG_DATA_HOME", (temp / "xdg-data").c_str()},
            {"APPDATA", nullptr},
            {"HOME", (temp / "home").c_str()}}),
      app_(temp / "data") {}

fs::path AccountStoreTest::write_file(std::string_view text) const { return temp.write("data/accounts.json", text); }

std::string AccountStoreTest::sealed(const AccountSecrets& secrets) const {
    return seal_with_key_of(temp / "config", secrets);
}

std::string AccountStoreTest::sealed_elsewhere(const AccountSecrets& secrets) const {
    return seal_with_key_of(temp / "other-user-config", secrets);
}

std::string AccountStoreTest::file_with_sealed_parts_hidden() const {
    // Sealing the same secrets again gives another blob, so blobs must be masked before comparing
    // with a fixed text.
    static const std::regex sealed_part(R"re("secrets_protected": "[A-Za-z0-9+/=]+")re");
    return std::regex_replace(read_file(), sealed_part, R"("secrets_protected": "<sealed>")");
}

StoredAccount without_unopened(StoredAccount account) {
    account.unopened.reset();
    return account;
}

}  // namespace ruvo::accounts::store_test
