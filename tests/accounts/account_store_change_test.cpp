/*
 * Runs the operations that load the account store, change it and save it again: selecting,
 * removing, signing in and a caller's own change. Each test sets up a store, through the store's
 * save or as raw text, runs operations on it and then looks at the reloaded accounts, the raw file
 * or both. The raw text shows whether a save happened, because tokens are sealed afresh each time
 * and so the same accounts give different bytes. The fixture supplies a private data folder and
 * sealing key.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "account_store_fixture.hpp"
#include "accounts/account_store.hpp"
#include "support/frozen_folder.hpp"

namespace ruvo::accounts::store_test {
namespace {

namespace fs = std::filesystem;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// The three tokens all derive from `token`: "new" gives "msa-new", "mc-new" and "mcr-new".
// Comparing whole accounts therefore shows which sign-in an entry came from.
StoredAccount signed_in(std::string id, std::string name, std::string token = "t") {
    return {std::move(id), std::move(name), "msa-" + token, "mc-" + token, "mcr-" + token, 1700000000, {}};
}

// Joins id and username, so that two entries with one id stay distinguishable, such as "a:A3" and
// "a:A2".
std::vector<std::string> ids_of(const AccountStore& store) {
    std::vector<std::string> ids;
    for (const auto& account : store.accounts) ids.push_back(account.id + ":" + account.username);
    return ids;
}

class AccountStoreChanges : public AccountStoreTest {
protected:
    void store_accounts(std::vector<StoredAccount> accounts, std::optional<std::string> active) {
        ASSERT_TRUE(save_account_store(app(), AccountStore{std::move(accounts), std::move(active)}));
    }
    // A failed load turns into an empty store here, so it surfaces as a mismatch in the caller's
    // comparison and not as an error text.
    AccountStore loaded() const { return load_account_store(app()).value_or(AccountStore{}); }
};

TEST_F(AccountStoreChanges, SelectingAnUnknownIdWritesNothing) {
    store_accounts({signed_in("a", "A"), signed_in("b", "B")}, "a");
    const std::string before = read_file();
    // "B" is the username of an account whose id is "b", so a match by name or without regard to
    // case would wrongly succeed.
    EXPECT_EQ(error_text(select_active_account(app(), "B")), "Account not found");
    EXPECT_EQ(read_file(), before);
}

TEST_F(AccountStoreChanges, SelectingRewritesTheFileEvenForTheActiveId) {
    // Two entries share the id, which must not stop the selection.
    store_accounts({signed_in("a", "A"), signed_in("a", "A2")}, "a");
    const std::string before = read_file();
    ASSERT_TRUE(select_active_account(app(), "a"));
    EXPECT_NE(read_file(), before) << "sealed afresh";
    // The second selection has to load what the first one wrote, so it also proves that the
    // rewritten file is readable.
    ASSERT_TRUE(select_active_account(app(), "a"));
    EXPECT_EQ(loaded().active_account_id, "a");
}

// If the removed id was the active one, the first account left becomes active, or none when the
// list is empty. Any other active id stays as it was. Removing "b" from a, b, c while "b" is
// active thus leaves "a" active.
TEST_F(AccountStoreChanges, RemovingKeepsOrderAndPassesTheActiveOnAsItShould) {
    struct Case {
        std::string_view name;
        std::vector<std::string> accounts;
        std::optional<std::string> active;
        std::string removed;
        std::vector<std::string> left;
        std::optional<std::string> active_after;
    };
    // With "a" stored twice, one removal drops both entries and passes the active id on to "b". In
    // the last row "gone" names nobody but is not the removed id, so it is kept.
    const Case cases[] = {
        {"the active one, two left", {"a", "b", "c"}, "b", "b", {"a:a", "c:c"}, "a"},
        {"the active first one", {"a", "b", "c"}, "a", "a", {"b:b", "c:c"}, "b"},
        {"the last one", {"a"}, "a", "a", {}, std::nullopt},
        {"an unknown id", {"a", "b"}, "b", "x", {"a:a", "b:b"}, "b"},
        {"both of a duplicate id", {"a", "b", "a"}, "a", "a", {"b:b"}, "b"},
        {"another while the active id names nobody", {"a", "b"}, "gone", "a", {"b:b"}, "gone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<StoredAccount> accounts;
        for (const auto& id : c.accounts) accounts.push_back(signed_in(id, id));
        store_accounts(accounts, c.active);
        const std::string before = read_file();
        ASSERT_TRUE(remove_account_from_store(app(), c.removed));
        // Holds for the unknown id "x" too: removing nobody is a success that still saves.
        EXPECT_NE(read_file(), before);
        EXPECT_EQ(ids_of(loaded()), c.left);
        EXPECT_EQ(loaded().active_account_id, c.active_after);
    }
}

TEST_F(AccountStoreChanges, RemovingFromNoFileCreatesIt) {
    // A missing file counts as an empty store, and the removal saves it. With no accounts there is
    // no sealed part, so the text can be compared exactly.
    ASSERT_TRUE(remove_account_from_store(app(), "x"));
    EXPECT_EQ(read_file(), "{\n  \"active_account_id\": null,\n  \"accounts\": []\n}");
}

TEST_F(AccountStoreChanges, ASignInReplacesTheFirstOfItsIdInPlaceOrAppends) {
    store_accounts({signed_in("a", "A1"), signed_in("b", "B"), signed_in("a", "A2")}, "b");
    // Without the third argument the active id stays "b", although "a" is the one signing in.
    ASSERT_TRUE(store_signed_in_account(app(), signed_in("a", "A3", "new")));
    EXPECT_EQ(ids_of(loaded()), (std::vector<std::string>{"a:A3", "b:B", "a:A2"}));
    EXPECT_EQ(loaded().active_account_id, "b");
    // Compares the tokens as well, so replacing just the username would not pass.
    EXPECT_EQ(loaded().accounts[0], signed_in("a", "A3", "new"));

    // No entry has the id "c", so the account goes to the end, and make_active moves the active id
    // to it.
    ASSERT_TRUE(store_signed_in_account(app(), signed_in("c", "C"), SignedInAccount::make_active));
    EXPECT_EQ(ids_of(loaded()), (std::vector<std::string>{"a:A3", "b:B", "a:A2", "c:C"}));
    EXPECT_EQ(loaded().active_account_id, "c");
}

TEST_F(AccountStoreChanges, TheActiveAccountIsTheFirstWithTheActiveId) {
    // The differing tokens "1" and "2" show which of the two entries was returned.
    store_accounts({signed_in("a", "A1", "1"), signed_in("a", "A2", "2")}, "a");
    EXPECT_EQ(active_account(app()).value_or(StoredAccount{}), signed_in("a", "A1", "1"));
    // An active id that names nobody gives the same error as having no active id at all.
    store_accounts({signed_in("a", "A1")}, "b");
    EXPECT_EQ(error_text(active_account(app())), "Not signed in");
    store_accounts({signed_in("a", "A1")}, std::nullopt);
    EXPECT_EQ(error_text(active_account(app())), "Not signed in");
}

TEST_F(AccountStoreChanges, AFailedChangeSavesNothing) {
    store_accounts({signed_in("a", "A")}, "a");
    const std::string before = read_file();
    auto changed = change_account_store(app(), [](AccountStore& store) -> Result<void> {
        // The list is emptied before the failure, so a save that ignored the error would visibly
        // lose the account.
        store.accounts.clear();
        return fail("refused");
    });
    EXPECT_EQ(error_text(changed), "refused");
    EXPECT_EQ(read_file(), before);
}

// An account whose sealed part this user cannot open must not lose it to the next save.
TEST_F(AccountStoreChanges, AnUnopenableSealedPartIsWrittenBackByteForByte) {
    // Sealed under another key folder, so the key of this test cannot open it.
    const std::string foreign = sealed_elsewhere({"m", "a", "r"});
    write_file(fmt::format(R"({{"active_account_id":"mine","accounts":[{{"id":"away","username":"Away",)"
                           R"("secrets_protected":"{}","expires_at":1800000000}}]}})",
                           foreign));
    // Signing in a different account makes the store write the whole list, including the entry it
    // could not open.
    ASSERT_TRUE(store_signed_in_account(app(), signed_in("mine", "Mine")));

    const AccountStore store = loaded();
    ASSERT_EQ(store.accounts.size(), 2u);
    // An account that cannot be opened loads with empty tokens and expiry 0; the kept raw part is
    // stripped before the comparison.
    EXPECT_EQ(without_unopened(store.accounts[0]), (StoredAccount{"away", "Away", "", "", "", 0, {}}));
    ASSERT_TRUE(select_active_account(app(), "away"));
    // The stored expiry 1800000000 must come back next to the blob, although the loaded account
    // shows 0.
    const std::string kept = fmt::format(R"("secrets_protected": "{}",)"
                                         "\n      \"expires_at\": 1800000000",
                                         foreign);
    EXPECT_NE(read_file().find(kept), std::string::npos) << read_file();

    // Signing in again with that account replaces the part with one this user can open.
    ASSERT_TRUE(store_signed_in_account(app(), signed_in("away", "Away", "again")));
    EXPECT_EQ(read_file().find(foreign), std::string::npos);
    EXPECT_EQ(loaded().accounts[0], signed_in("away", "Away", "again"));
}

TEST_F(AccountStoreChanges, AnUnparsableFileThatCannotBeMovedAsideIsNeverWrittenOver) {
    // The comma before the closing brace makes this invalid JSON.
    const std::string text = R"({"accounts":[{"id":"a","username":"A","mc_access_token":"c",}]})";
    write_file(text);
    // The file has to be written before the folder is frozen; from then on it cannot be moved
    // aside.
    test::FrozenFolder frozen(temp / "data");
    if (!frozen.frozen()) GTEST_SKIP() << "this file system cannot freeze a folder";

    CaptureStderr();
    // The fallback is deliberately not empty, so a failed load cannot pass for the expected empty
    // store.
    EXPECT_EQ(load_account_store(app()).value_or(AccountStore{{signed_in("x", "X")}, "x"}), AccountStore{});
    const std::string refused =
        file().string() + " could not be read nor moved aside, so it is left as it is and not written over.";
    // Loading yields an empty store, but a change must refuse: saving that store would destroy the
    // accounts still in the file.
    EXPECT_EQ(error_text(select_active_account(app(), "a")), refused);
    EXPECT_EQ(error_text(remove_account_from_store(app(), "a")), refused);
    EXPECT_EQ(error_text(store_signed_in_account(app(), signed_in("b", "B"), SignedInAccount::make_active)),
              refused);
    GetCapturedStderr();
    EXPECT_EQ(read_file(), text);
}

// Without one lock around each load-change-save, racing sign-ins and removals lose changes.
TEST_F(AccountStoreChanges, OverlappingChangesAreAllKept) {
    store_accounts({signed_in("doomed-0", "D"), signed_in("doomed-1", "D"), signed_in("doomed-2", "D")}, "doomed-0");
    constexpr int signers = 4, accounts_each = 5;
    {
        // A jthread joins when destroyed, so the end of this block waits for every thread before
        // the final load.
        std::vector<std::jthread> threads;
        for (int t = 0; t < signers; ++t) {
            threads.emplace_back([this, t] {
                for (int i = 0; i < accounts_each; ++i) {
                    // Ids such as "2-4" are unique per thread and step, so no sign-in replaces
                    // another and 4 * 5 = 20 accounts must remain.
                    EXPECT_TRUE(store_signed_in_account(app(), signed_in(fmt::format("{}-{}", t, i), "N")));
                }
            });
        }
        for (int d = 0; d < 3; ++d) {
            threads.emplace_back([this, d] { EXPECT_TRUE(remove_account_from_store(app(), fmt::format("doomed-{}", d))); });
        }
        threads.emplace_back([this] {
            for (int i = 0; i < 5; ++i) static_cast<void>(load_account_store(app()));
        });
    }
    const AccountStore store = loaded();
    EXPECT_EQ(store.accounts.size(), static_cast<std::size_t>(signers * accounts_each)) << fmt::format(
        "{}", fmt::join(ids_of(store), " "));
    for (const auto& account : store.accounts) EXPECT_FALSE(account.id.starts_with("doomed")) << account.id;
}

}  // namespace
}  // namespace ruvo::accounts::store_test
