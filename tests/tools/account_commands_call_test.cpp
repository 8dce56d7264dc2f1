// The account commands through ruvo-call: the real dispatcher, a real accounts.json and a
// sealing key of the child's own.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ruvo_call_child.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::tools {
namespace {

using AccountCallOutcome = call_child::RuvoCallOutcome;

// Each test drives ruvo-call as a child process over files in its own temp folder, so one call can
// affect the next only through what the child left on disk.
class RuvoCallAccounts : public test::TempDirTest {
protected:
    AccountCallOutcome call(std::vector<std::string> args) {
        // list_accounts starts a renewal when the active account's tokens are due; the accounts
        // here are not due, and should one be, its requests go to a closed loopback port.
        temp.write("endpoints.json", R"({"microsoft_login":"http://127.0.0.1:9","xbox_user_auth":"http://127.0.0.1:9",)"
                                     R"("xsts_auth":"http://127.0.0.1:9","minecraft_services":"http://127.0.0.1:9"})");
        // The child's key goes to this test's folder, never to the user's.
        auto outcome = call_child::run_ruvo_call(temp.path(), std::move(args),
                                              {{"XDG_CONFIG_HOME", (temp / "config").string()},
                                               {"RUVO_ENDPOINTS", (temp / "endpoints.json").string()}});
        // Failing commands are held to this too: their message is expected in `out`, with the exit
        // code telling failure from success. EXPECT rather than ASSERT lets the outcome still be
        // returned.
        EXPECT_EQ(outcome.err, "");
        return outcome;
    }

    std::filesystem::path accounts_file() const { return temp / "RUVO" / "accounts.json"; }

    void write_accounts(std::string_view text) const { temp.write("RUVO/accounts.json", text); }

    // No answer ever shows a token or a sealed part.
    static void expect_no_secrets(const AccountCallOutcome& outcome) {
        // Looks for the field names as well as the values; "secret-msa" also catches
        // "secret-msa-a" and its like.
        for (const char* key : {"msa_refresh_token", "mc_access_token", "mc_refresh_token", "secrets_protected",
                                "secret-msa", "secret-mc"}) {
            EXPECT_EQ(outcome.out.find(key), std::string::npos) << outcome.out;
        }
    }
};

// The active account stands in the middle, so that after its removal the first remaining account
// (a) differs from the next one (c). The expiry is the start of the year 2100 in Unix seconds, far
// from due.
constexpr std::string_view three_accounts =
    R"({"active_account_id":"b","accounts":[)"
    R"({"id":"a","username":"A","msa_refresh_token":"secret-msa-a","mc_access_token":"secret-mc-a",)"
    R"("expires_at":4102444800},)"
    R"({"id":"b","username":"B","msa_refresh_token":"secret-msa-b","expires_at":4102444800},)"
    R"({"id":"c","username":"C","mc_refresh_token":"secret-mc-c","expires_at":4102444800}]})";

TEST_F(RuvoCallAccounts, ListsAccountsAsSummariesAndSealsPlainTokens) {
    write_accounts(R"({"active_account_id":"a","accounts":[{"id":"a","username":"A",)"
                   R"("msa_refresh_token":"secret-msa","mc_access_token":"secret-mc","expires_at":4102444800}]})");
    const AccountCallOutcome listed = call({"list_accounts"});
    EXPECT_EQ(listed.code, 0);
    // A summary has three fields, and an account stored without an avatar gets an empty string.
    EXPECT_EQ(listed.out, R"({"accounts":[{"id":"a","username":"A","avatar_url":""}],"active_account_id":"a"})"
                          "\n");
    expect_no_secrets(listed);
    // Listing also rewrites the file: the plain token values must be gone from it and the sealed
    // part present.
    const std::string written = test::TempDir::read(accounts_file());
    EXPECT_EQ(written.find("secret-"), std::string::npos) << written;
    EXPECT_NE(written.find("\"secrets_protected\""), std::string::npos);
}

TEST_F(RuvoCallAccounts, ListsNothingWithoutAFileAndFailsOnBytesThatAreNotText) {
    const AccountCallOutcome empty = call({"list_accounts"});
    EXPECT_EQ(empty.code, 0);
    EXPECT_EQ(empty.out, "{\"accounts\":[],\"active_account_id\":null}\n");
    // Listing must not create the file as a side effect.
    EXPECT_FALSE(std::filesystem::exists(accounts_file()));

    // The byte 0xfe occurs nowhere in valid UTF-8, so the command must fail on the encoding and
    // say so, not answer with an empty list.
    write_accounts("{\"accounts\":\xfe}");
    const AccountCallOutcome broken = call({"list_accounts"});
    EXPECT_EQ(broken.code, 1);
    EXPECT_EQ(broken.out, "stream did not contain valid UTF-8\n");
}

TEST_F(RuvoCallAccounts, AnUnknownIdIsNotFoundAndTheFileStaysAsItWas) {
    write_accounts(three_accounts);
    ASSERT_EQ(call({"list_accounts"}).code, 0);  // seals the plain tokens
    // Read only after the listing has sealed the tokens; otherwise that rewrite could be taken for
    // a change made by the failing command.
    const std::string before = test::TempDir::read(accounts_file());
    // "A" is the user name of account "a", so this shows that the lookup goes by id and minds
    // upper and lower case.
    const AccountCallOutcome unknown = call({"set_active_account", R"({"id":"A"})"});
    EXPECT_EQ(unknown.code, 1);
    EXPECT_EQ(unknown.out, "Account not found\n");
    EXPECT_EQ(test::TempDir::read(accounts_file()), before);

    const AccountCallOutcome switched = call({"set_active_account", R"({"id":"c"})"});
    EXPECT_EQ(switched.out, "null\n");
    // Switching changes the active id alone; the accounts and their order stay.
    EXPECT_EQ(call({"list_accounts"}).out,
              R"({"accounts":[{"id":"a","username":"A","avatar_url":""},{"id":"b","username":"B","avatar_url":""},)"
              R"({"id":"c","username":"C","avatar_url":""}],"active_account_id":"c"})"
              "\n");
}

TEST_F(RuvoCallAccounts, RemovingTheActiveAccountMakesTheFirstRemainingOneActive) {
    write_accounts(three_accounts);
    // Runs directly on the plain file, with no listing before it to seal the tokens.
    const AccountCallOutcome removed = call({"remove_account", R"({"id":"b"})"});
    EXPECT_EQ(removed.code, 0);
    EXPECT_EQ(removed.out, "null\n");
    const AccountCallOutcome listed = call({"list_accounts"});
    EXPECT_EQ(listed.out,
              R"({"accounts":[{"id":"a","username":"A","avatar_url":""},{"id":"c","username":"C","avatar_url":""}],)"
              R"("active_account_id":"a"})"
              "\n");
    expect_no_secrets(listed);
    // Removing an id that does not exist answers null like a real removal, whereas
    // set_active_account reports "Account not found".
    EXPECT_EQ(call({"remove_account", R"({"id":"nobody"})"}).out, "null\n");
}

TEST_F(RuvoCallAccounts, TheIdMustBeText) {
    // A missing id and an id of the wrong type are both refused, with exit code 1, and neither
    // call may leave an accounts file behind.
    const AccountCallOutcome missing = call({"set_active_account", "{}"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.out,
              "invalid args `id` for command `set_active_account`: command set_active_account missing required key "
              "id\n");
    EXPECT_EQ(call({"remove_account", R"({"id":7})"}).code, 1);
    EXPECT_FALSE(std::filesystem::exists(accounts_file()));
}

}  // namespace
}  // namespace ruvo::tools
