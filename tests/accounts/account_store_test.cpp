/*
 * Checks what a load makes of an account file and what a save writes. The main test walks a table
 * of file texts, each with the state the file must be in afterwards and, where it was readable,
 * the accounts it must give. The tests after it cover the written layout and permissions, a
 * missing file, bytes that are no text, a folder in the file's place and a key that cannot be
 * created.
 */
#include "accounts/account_store.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "account_store_fixture.hpp"

namespace ruvo::accounts::store_test {
namespace {

namespace fs = std::filesystem;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// What a load leaves of the file.
enum class FileAfterLoad { unchanged, sealed, moved_aside, read_error };

// The text of a row is a template, because the blobs depend on the key of the running test and
// cannot be written into the table.
struct StoreFileRow {
    std::string_view name;
    std::string text;  // "{own}" and "{foreign}" stand for sealed parts, see expand_row_text
    FileAfterLoad after;
    AccountStore expected;  // for unchanged and sealed
};

// These tokens differ from the plain ones in the table, so a result shows which source was used.
// Changing their lengths can remove the base64 padding that unpadded() needs.
const AccountSecrets row_secrets{"msa-r", "mc-a", "mc-r"};

StoredAccount plain(std::string id, std::string name, std::string msa, std::string access, std::string refresh,
                    std::int64_t expires_at) {
    return {std::move(id), std::move(name), std::move(msa), std::move(access), std::move(refresh), expires_at, {}};
}

// Expiry is 0 because an account without tokens reports none, even where its row has an expires_at
// of 1700000000.
StoredAccount no_tokens(std::string id, std::string name) { return plain(std::move(id), std::move(name), "", "", "", 0); }

// Texts that break JSON or the expected shape are moved aside, while a sealed part that cannot be
// opened just leaves its account without tokens and the file untouched. Plain tokens cause a
// rewrite only if no sealed part stands beside them. The expiry 9223372036854775808 is 2^63, one
// more than a signed 64-bit integer holds.
std::vector<StoreFileRow> store_file_rows() {
    using F = FileAfterLoad;
    // The tokens come from the opened blob, but the expiry comes from expires_at, which stands
    // outside it.
    const auto a_with_row_secrets = plain("a", "A", "msa-r", "mc-a", "mc-r", 1700000000);
    return {
        {"plain tokens",
         R"({"active_account_id":"a","accounts":[{"id":"a","username":"A","msa_refresh_token":"m1",)"
         R"("mc_access_token":"c1","mc_refresh_token":"r1","expires_at":1700000000}]})",
         F::sealed, {{plain("a", "A", "m1", "c1", "r1", 1700000000)}, "a"}},
        {"a plain access token alone has no expiry",
         R"({"accounts":[{"id":"a","username":"A","mc_access_token":"c1","expires_at":1700000000}]})", F::sealed,
         {{plain("a", "A", "", "c1", "", 0)}, std::nullopt}},
        {"own sealed part",
         R"({"active_account_id":"a","accounts":[{"id":"a","username":"A","secrets_protected":"{own}",)"
         R"("expires_at":1700000000}]})",
         F::unchanged, {{a_with_row_secrets}, "a"}},
        {"plain tokens beside a sealed part are ignored",
         R"({"accounts":[{"id":"a","username":"A","secrets_protected":"{own}","mc_access_token":"x",)"
         R"("expires_at":1700000000}]})",
         F::unchanged, {{a_with_row_secrets}, std::nullopt}},
        {"another key's blob",
         R"({"accounts":[{"id":"a","username":"A","secrets_protected":"{foreign}","expires_at":1700000000}]})",
         F::unchanged, {{no_tokens("a", "A")}, std::nullopt}},
        {"missing padding",
         R"({"accounts":[{"id":"a","username":"A","secrets_protected":"{own-unpadded}","expires_at":17}]})",
         F::unchanged, {{no_tokens("a", "A")}, std::nullopt}},
        {"not base64", R"({"accounts":[{"id":"a","username":"A","secrets_protected":"no base64!"}]})", F::unchanged,
         {{no_tokens("a", "A")}, std::nullopt}},
        {"an empty sealed part", R"({"accounts":[{"id":"a","username":"A","secrets_protected":""}]})", F::unchanged,
         {{no_tokens("a", "A")}, std::nullopt}},
        {"duplicate ids",
         R"({"active_account_id":"a","accounts":[{"id":"a","username":"First"},{"id":"a","username":"Second"}]})",
         F::unchanged, {{no_tokens("a", "First"), no_tokens("a", "Second")}, "a"}},
        {"unknown keys, at any depth",
         R"({"skin":{"deep":[1,{"x":null}]},"accounts":[{"id":"a","username":"A","cape":[[[]]]}],)"
         R"("active_account_id":"b"})",
         F::unchanged, {{no_tokens("a", "A")}, "b"}},
        {"active id null", R"({"active_account_id":null,"accounts":[]})", F::unchanged, {}},
        {"an empty object", "{}", F::unchanged, {}},
        {"array forms", R"(["a",[["a","A"],{"id":"b","username":"B"}]])", F::unchanged,
         {{no_tokens("a", "A"), no_tokens("b", "B")}, "a"}},
        {"array form with plain tokens", R"([null,[["a","A",null,"m","c","r",9]]])", F::sealed,
         {{plain("a", "A", "m", "c", "r", 9)}, std::nullopt}},
        {"expires_at 1.5e9", R"({"accounts":[{"id":"a","username":"A","expires_at":1.5e9}]})", F::moved_aside, {}},
        {"expires_at beyond i64", R"({"accounts":[{"id":"a","username":"A","expires_at":9223372036854775808}]})",
         F::moved_aside, {}},
        {"accounts null", R"({"accounts":null})", F::moved_aside, {}},
        {"a null token", R"({"accounts":[{"id":"a","username":"A","mc_access_token":null}]})", F::moved_aside, {}},
        {"a key twice", R"({"accounts":[{"id":"a","id":"b","username":"A"}]})", F::moved_aside, {}},
        {"no username", R"({"accounts":[{"id":"a"}]})", F::moved_aside, {}},
        {"a stray comma", R"({"accounts":[],})", F::moved_aside, {}},
        {"text after the object", R"({} x)", F::moved_aside, {}},
        {"an account array too long", R"({"accounts":[["a","A",null,"","","",0,1]]})", F::moved_aside, {}},
        {"an empty file", "", F::moved_aside, {}},
        {"non-UTF-8 bytes", "{\"accounts\":[{\"id\":\"\xff\",\"username\":\"A\"}]}", F::read_error, {}},
    };
}

class AccountStoreFiles : public AccountStoreTest {
protected:
    // Puts real blobs in place of the marks. The closing brace keeps "{own}" from matching inside
    // "{own-unpadded}", so the order of the marks does not matter.
    std::string expand_row_text(std::string text) const {
        const std::pair<std::string, std::string> parts[] = {
            {"{own}", sealed(row_secrets)},
            {"{foreign}", sealed_elsewhere(row_secrets)},
            {"{own-unpadded}", unpadded(sealed(row_secrets))},
        };
        for (const auto& [mark, blob] : parts) {
            // Replaces the first occurrence only, so a row may use each mark once.
            if (auto at = text.find(mark); at != std::string::npos) text.replace(at, mark.size(), blob);
        }
        return text;
    }

    static std::string unpadded(std::string blob) {
        // With no "=" to strip, the blob would stay valid and the row for missing padding would
        // test nothing.
        EXPECT_TRUE(blob.ends_with('=')) << "the secrets must seal to a padded length";
        while (blob.ends_with('=')) blob.pop_back();
        return blob;
    }

    // Matches just the start and end of the name, so the part between them may vary.
    std::vector<std::string> aside_copies() const {
        std::vector<std::string> found;
        for (const auto& name : test::names_in(temp / "data")) {
            if (name.starts_with("accounts.corrupt-") && name.ends_with(".json")) found.push_back(name);
        }
        return found;
    }
};

TEST_F(AccountStoreFiles, EachRowLoadsAsItsFileSays) {
    for (const StoreFileRow& row : store_file_rows()) {
        SCOPED_TRACE(row.name);
        // Each row starts without the folder, so a copy moved aside by an earlier row cannot be
        // counted for this one.
        fs::remove_all(temp / "data");
        const std::string text = expand_row_text(row.text);
        write_file(text);

        // Captures around this load alone, so that `printed` holds nothing from the checks or the
        // later second load.
        CaptureStderr();
        auto store = load_account_store(app());
        const std::string printed = GetCapturedStderr();

        if (row.after == FileAfterLoad::read_error) {
            // Bytes that are not UTF-8 make the load itself fail and the file stays, whereas text
            // that merely does not parse gives an empty store and success.
            EXPECT_EQ(error_text(store), "stream did not contain valid UTF-8");
            EXPECT_EQ(read_file(), text);
            continue;
        }
        ASSERT_TRUE(store) << store.error();
        if (row.after == FileAfterLoad::moved_aside) {
            EXPECT_EQ(*store, AccountStore{});
            EXPECT_FALSE(fs::exists(file()));
            // Exactly one copy with the original bytes must exist, so the user's data can still be
            // recovered by hand.
            ASSERT_EQ(aside_copies().size(), 1u);
            EXPECT_EQ(test::TempDir::read(temp / "data" / aside_copies()[0]), text);
            EXPECT_TRUE(printed.starts_with("[RUVO] ")) << printed;
            continue;
        }
        // Works on a copy, because `store` is compared with a second load further down, including
        // the unopened parts.
        AccountStore opened = *store;
        for (auto& account : opened.accounts) account = without_unopened(std::move(account));
        EXPECT_EQ(opened, row.expected);
        if (row.after == FileAfterLoad::unchanged) {
            EXPECT_EQ(read_file(), text);
        } else {
            const std::string written = read_file();
            // After sealing, not even the key names of plain tokens may be left in the file.
            for (const char* key : {"msa_refresh_token", "mc_access_token", "mc_refresh_token"}) {
                EXPECT_EQ(written.find(key), std::string::npos) << written;
            }
            EXPECT_NE(written.find("secrets_protected"), std::string::npos);
            // The sealed parts open to the same tokens.
            auto again = load_account_store(app());
            ASSERT_TRUE(again);
            EXPECT_EQ(*again, *store);
            // The second load finds only sealed parts, so it must not write again; otherwise every
            // start would rewrite the file.
            EXPECT_EQ(read_file(), written);
        }
        // Reached by the unchanged and sealed rows alone: neither case is worth a message.
        EXPECT_EQ(printed, "");
    }
}

TEST_F(AccountStoreFiles, AWrittenFileEqualsTheGoldenTextAndOnlyItsOwnerMayReadIt) {
    AccountStore store;
    // One account with tokens and one without, so the golden text covers both forms of an entry.
    store.accounts = {plain("0a1b", "Alex", "msa-1", "mc-1", "mcr-1", 1700000000), no_tokens("c-d", "Sam")};
    store.active_account_id = "0a1b";
    ASSERT_TRUE(save_account_store(app(), store));

    const fs::path golden = fs::path(RUVO_ACCOUNTS_GOLDEN_DIR) / "accounts.json";
    EXPECT_EQ(file_with_sealed_parts_hidden(), test::TempDir::read(golden));
    // Owner read and write, mode 0600, must be the exact set: a further bit for group or others
    // fails the test.
    EXPECT_EQ(fs::status(file()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(load_account_store(app()).value_or(AccountStore{}), store);

    // Saving an empty store over a filled one must leave nothing of the old text behind.
    ASSERT_TRUE(save_account_store(app(), AccountStore{}));
    EXPECT_EQ(read_file(), "{\n  \"active_account_id\": null,\n  \"accounts\": []\n}");
}

TEST_F(AccountStoreFiles, NoFileIsAnEmptyStoreAndCreatesNothing) {
    // The fallback holds an account, so an error could not be mistaken for the empty store.
    EXPECT_EQ(load_account_store(app()).value_or(AccountStore{{no_tokens("x", "X")}, "x"}), AccountStore{});
    EXPECT_EQ(error_text(active_account(app())), "Not signed in");
    // A load alone must not even create the data folder.
    EXPECT_FALSE(fs::exists(temp / "data"));
}

TEST_F(AccountStoreFiles, UnreadableBytesFailEveryOperationAndStayInPlace) {
    // "\xc3" opens a two-byte UTF-8 sequence, but "\x28" is no continuation byte. The bad bytes
    // sit in an unknown key, so the whole file is checked and not just the parts in use.
    const std::string text = "{\"accounts\":[],\"x\":\"\xc3\x28\"}";
    write_file(text);
    const std::string not_text = "stream did not contain valid UTF-8";
    EXPECT_EQ(error_text(active_account(app())), not_text);
    // The three changing operations stop at the failed load, before anything could be saved over
    // the file.
    EXPECT_EQ(error_text(select_active_account(app(), "a")), not_text);
    EXPECT_EQ(error_text(remove_account_from_store(app(), "a")), not_text);
    EXPECT_EQ(error_text(store_signed_in_account(app(), no_tokens("a", "A"))), not_text);
    EXPECT_EQ(read_file(), text);
}

TEST_F(AccountStoreFiles, AFolderInPlaceOfTheFileIsTheSystemsError) {
    // Creates a folder named accounts.json, so opening succeeds or fails as the system decides; 21
    // is EISDIR on Linux.
    fs::create_directories(file());
    EXPECT_EQ(error_text(load_account_store(app())), "Is a directory (os error 21)");
}

TEST_F(AccountStoreFiles, PlainTokensThatCannotBeSealedAreReportedAndStillLoaded) {
    // A file where the key folder must go makes the key impossible to create.
    temp.write("config", "");
    const std::string text = R"({"accounts":[{"id":"a","username":"A","mc_refresh_token":"r","expires_at":5}]})";
    write_file(text);
    CaptureStderr();
    auto store = load_account_store(app());
    // Failing to seal is reported on stderr but does not fail the load, so the user stays signed
    // in.
    EXPECT_EQ(GetCapturedStderr(),
              "[RUVO] Could not protect saved accounts: Windows could not protect the data for your account.\n");
    ASSERT_TRUE(store);
    EXPECT_EQ(store->accounts, std::vector{plain("a", "A", "", "", "r", 5)});
    // The plain tokens stay in the file, since dropping them without a sealed copy would lose the
    // sign-in.
    EXPECT_EQ(read_file(), text);
}

}  // namespace
}  // namespace ruvo::accounts::store_test
