#pragma once
// A private app data folder and a private sealing key for account store tests, and blobs
// sealed under this key or another one.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "accounts/account_store.hpp"
#include "support/recording_app_handle.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::accounts::store_test {

class AccountStoreTest : public test::TempDirTest {
protected:
    AccountStoreTest();

    const core::AppHandle* app() const { return &app_; }
    std::filesystem::path file() const { return temp / "data" / "accounts.json"; }
    std::filesystem::path write_file(std::string_view text) const;
    std::string read_file() const { return test::TempDir::read(file()); }

    // base64 of `secrets` sealed with this test's key, or with a key of another user.
    std::string sealed(const AccountSecrets& secrets) const;
    std::string sealed_elsewhere(const AccountSecrets& secrets) const;

    // The store's file with every sealed part written as "<sealed>".
    std::string file_with_sealed_parts_hidden() const;

private:
    test::ScopedEnvSet env_;
    test::RecordingAppHandle app_;
};

// The error of a result, or "(success)".
template <class R>
std::string error_text(const R& result) {
    return result ? std::string("(success)") : result.error();
}

// The account as a load gives it, without what the store keeps of an unopened sealed part.
StoredAccount without_unopened(StoredAccount account);

}  // namespace ruvo::accounts::store_test
