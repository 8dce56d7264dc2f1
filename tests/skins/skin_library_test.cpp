/*
 * Exercises the library of saved skins, one JSON file that maps each account to an ordered list.
 * The fixture reads and writes that file directly, while its app handle points the library
 * functions at the same folder, so tests can compare returned lists with what is on disk. Whether
 * a call saved is judged by the file's inode, not its text. Later tests cover malformed files, an
 * unusable data folder, concurrent writers and a process killed while saving.
 */
#include "skins/skin_library.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/digest.hpp"
#include "support/recording_app_handle.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::skins {
namespace {

namespace fs = std::filesystem;

class SkinLibraryTest : public test::TempDirTest {
protected:
    const core::AppHandle* app() const { return &app_; }
    // Has to match the folder given to `app_` below, or the tests would look at another file than
    // the library does.
    fs::path file() const { return temp / "data" / "skin_library.json"; }
    std::string read_file() const { return test::TempDir::read(file()); }
    void write_file(std::string_view text) const { temp.write("data/skin_library.json", text); }

    // The file's inode: every save replaces the file, so a new inode means it was written.
    ino_t file_identity() const {
        // The `struct` keyword is needed because `stat` is also the name of the function called
        // next. A missing file gives 0, so creating it counts as a change of identity too.
        struct stat info {};
        return ::stat(file().c_str(), &info) == 0 ? info.st_ino : 0;
    }

    // The defaults stand for "nothing new": an empty icon and an absent uuid leave the stored
    // values alone, as the refresh test checks step by step.
    Result<std::vector<SavedSkin>> upsert(std::string_view account, std::string_view label, std::string_view url,
                                          std::string_view variant, std::string_view icon = "",
                                          std::optional<std::string_view> uuid = std::nullopt) const {
        return upsert_saved_skin(app(), account, label, url, variant, icon, uuid);
    }

private:
    // Base classes are built before members, so `temp` is ready when this initialiser reads it.
    test::RecordingAppHandle app_{temp / "data"};
};

std::string sha1_of(std::string_view text) { return core::digest_hex(text, "sha1").value(); }

// Whole seconds, the unit of `added_at`, so a reading before and one after a call can bracket the
// stored time without rounding trouble.
std::int64_t now_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

TEST_F(SkinLibraryTest, FirstUpsertCreatesTheFolderAndWritesOnePrettyEntry) {
    const auto before = now_seconds();
    const auto list = upsert("acc", "Steve", "https://textures.example/a", "Classic");
    ASSERT_TRUE(list) << list.error();
    ASSERT_EQ(list->size(), 1u);
    const SavedSkin& skin = list->front();
    // The id is the SHA-1 of the address alone, in 40 hex digits; label, variant and account play
    // no part in it.
    EXPECT_EQ(skin.id, sha1_of("https://textures.example/a"));
    EXPECT_EQ(skin.id.size(), 40u);
    // Passed in as "Classic": variants are stored in lower case, which also lets later calls
    // compare them regardless of case.
    EXPECT_EQ(skin.variant, "classic");
    EXPECT_GE(skin.added_at, before);
    EXPECT_LE(skin.added_at, now_seconds());
    // The whole text is compared, so key order, two-space indents and the missing final line break
    // are all part of the format. Doubled braces are fmt's escape for single ones. An absent uuid
    // is written as null, not left out.
    EXPECT_EQ(read_file(), fmt::format(R"({{
  "by_account": {{
    "acc": [
      {{
        "id": "{}",
        "label": "Steve",
        "url": "https://textures.example/a",
        "variant": "classic",
        "head_icon": "",
        "source_uuid": null,
        "added_at": {}
      }}
    ]
  }}
}})",
                                       skin.id, skin.added_at));
    // The compact writer must give the same fields in the same order as the file, just without
    // white space.
    EXPECT_EQ(write_saved_skins_compact(*list),
              fmt::format(R"([{{"id":"{}","label":"Steve","url":"https://textures.example/a","variant":"classic",)"
                          R"("head_icon":"","source_uuid":null,"added_at":{}}}])",
                          skin.id, skin.added_at));
}

TEST_F(SkinLibraryTest, UpsertRefreshesOnlyWhatDiffersAndSavesOnlyThen) {
    ASSERT_TRUE(upsert("acc", "First", "https://t.example/a", "slim"));
    // One call and the state expected after it. The steps build on each other, so their order
    // matters: "no icon keeps the old one" works because the step before it stored data:icon-1.
    struct Step {
        std::string_view name;
        std::string_view label, variant, icon;
        std::optional<std::string_view> uuid;
        bool written;
        std::string_view variant_after, icon_after;
        std::optional<std::string_view> uuid_after;
    };
    const Step steps[] = {
        {"same variant, no icon, no uuid", "Other", "slim", "", std::nullopt, false, "slim", "", std::nullopt},
        {"variant in capitals is the same", "Other", "SLIM", "", std::nullopt, false, "slim", "", std::nullopt},
        {"new variant", "Other", "Classic", "", std::nullopt, true, "classic", "", std::nullopt},
        {"an icon", "Other", "classic", "data:icon-1", std::nullopt, true, "classic", "data:icon-1", std::nullopt},
        {"no icon keeps the old one", "Other", "classic", "", std::nullopt, false, "classic", "data:icon-1", std::nullopt},
        {"a uuid", "Other", "classic", "", "uuid-1", true, "classic", "data:icon-1", "uuid-1"},
        {"no uuid keeps it", "Other", "classic", "", std::nullopt, false, "classic", "data:icon-1", "uuid-1"},
        {"another uuid", "Other", "classic", "data:icon-1", "uuid-2", true, "classic", "data:icon-1", "uuid-2"},
    };
    for (const Step& step : steps) {
        // Taken anew before each call, so `written` speaks of this step alone and not of an
        // earlier save.
        const auto identity = file_identity();
        const auto list = upsert("acc", step.label, "https://t.example/a", step.variant, step.icon, step.uuid);
        ASSERT_TRUE(list) << step.name << ": " << list.error();
        ASSERT_EQ(list->size(), 1u) << step.name;
        const SavedSkin& skin = list->front();
        // Each step passes the label "Other", yet the first label stays: an upsert of a known
        // address does not rename the skin.
        EXPECT_EQ(skin.label, "First") << step.name;
        EXPECT_EQ(skin.variant, step.variant_after) << step.name;
        EXPECT_EQ(skin.head_icon, step.icon_after) << step.name;
        // The views become owned strings for the comparison, and an absent uuid stays absent
        // rather than turning into an empty string.
        EXPECT_EQ(skin.source_uuid, step.uuid_after ? std::optional<std::string>(*step.uuid_after) : std::nullopt)
            << step.name;
        EXPECT_EQ(file_identity() != identity, step.written) << step.name;
        // The returned list has to equal a fresh load, also in steps that saved nothing.
        EXPECT_EQ(load_skin_library(app()).value().by_account.at("acc"), *list) << step.name;
    }
}

TEST_F(SkinLibraryTest, ListsKeepTheirOrderAndAccountsShareIdsOfOneUrl) {
    ASSERT_TRUE(upsert("a", "A1", "https://t.example/1", "classic"));
    ASSERT_TRUE(upsert("a", "A2", "https://t.example/2", "classic"));
    ASSERT_TRUE(upsert("b", "B1", "https://t.example/2", "slim"));
    // Saving a known address again must leave its entry at index 0 instead of moving it to the end
    // or adding a third one.
    const auto again = upsert("a", "A1 again", "https://t.example/1", "classic");
    ASSERT_TRUE(again);
    ASSERT_EQ(again->size(), 2u);
    EXPECT_EQ((*again)[0].label, "A1");
    EXPECT_EQ((*again)[1].label, "A2");
    const auto b = saved_skins_for_account(app(), "b");
    ASSERT_TRUE(b);
    ASSERT_EQ(b->size(), 1u);
    // Both accounts get the same id for /2 although label and variant differ, because the id
    // depends on the address. Ids are therefore unique within one account's list, not across
    // accounts.
    EXPECT_EQ(b->front().id, (*again)[1].id);
    // An unknown account is an empty list, not an error.
    EXPECT_EQ(saved_skins_for_account(app(), "nobody").value(), std::vector<SavedSkin>{});
}

TEST_F(SkinLibraryTest, CreatedSkinsGetIdsOfTheirOwnEvenForTheSamePicture) {
    // Both calls pass identical arguments, so nothing but the generated id can keep the two
    // entries apart.
    const auto first = add_created_skin(app(), "acc", "Mine", "data:image/png;base64,AAAA", "slim", "data:head");
    const auto second = add_created_skin(app(), "acc", "Mine", "data:image/png;base64,AAAA", "slim", "data:head");
    ASSERT_TRUE(first && second);
    ASSERT_EQ(second->size(), 2u);
    const SavedSkin& a = (*second)[0];
    const SavedSkin& b = (*second)[1];
    EXPECT_NE(a.id, b.id);
    EXPECT_NE(a.url, b.url);
    EXPECT_TRUE(a.id.starts_with("created-")) << a.id;
    // The id is appended as a fragment, which makes the address unique per created skin while the
    // picture data before the # stays the same.
    EXPECT_EQ(a.url, "data:image/png;base64,AAAA#" + a.id);
    EXPECT_EQ(b.url, "data:image/png;base64,AAAA#" + b.id);
    EXPECT_EQ(a.source_uuid, std::nullopt);
    EXPECT_EQ(a.variant, "slim");
    EXPECT_EQ(a.head_icon, "data:head");
    // The counter tells apart ids of one nanosecond: its values rise by one per skin.
    const auto counter_of = [](const std::string& id) { return std::stoull(id.substr(id.rfind('-') + 1)); };
    // A step of exactly one holds because nothing else takes an id between the two calls. The
    // direct call to next_created_skin_id below draws from the same counter.
    EXPECT_EQ(counter_of(b.id), counter_of(a.id) + 1);
    const auto third = next_created_skin_id();
    EXPECT_EQ(counter_of(third), counter_of(b.id) + 1);
}

TEST_F(SkinLibraryTest, RenameAndRemoveByIdWithTheirWritesAndRefusals) {
    ASSERT_TRUE(upsert("acc", "One", "https://t.example/1", "classic"));
    ASSERT_TRUE(upsert("acc", "Two", "https://t.example/2", "classic"));
    const std::string id_one = sha1_of("https://t.example/1");

    const auto text_before = read_file();
    // The inode is compared besides the text, since a rewrite with identical content would leave
    // the text equal and go unnoticed.
    const auto identity = file_identity();
    const auto unknown = rename_saved_skin_entry(app(), "acc", "no-such-id", "x");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "Saved skin not found");
    EXPECT_EQ(file_identity(), identity);
    EXPECT_EQ(read_file(), text_before);

    const auto renamed = rename_saved_skin_entry(app(), "acc", id_one, "  ");
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->front().label, "  ");  // neither trimmed nor checked here

    // Unlike a rename, removing an unknown id succeeds and returns the list unchanged.
    const auto kept = remove_saved_skin_entry(app(), "acc", "no-such-id");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->size(), 2u);
    const auto removed = remove_saved_skin_entry(app(), "acc", id_one);
    ASSERT_TRUE(removed);
    ASSERT_EQ(removed->size(), 1u);
    EXPECT_EQ(removed->front().label, "Two");

    // Removing from an account without a list still writes one, empty.
    const auto identity_before_empty = file_identity();
    ASSERT_TRUE(remove_saved_skin_entry(app(), "other", "x"));
    EXPECT_NE(file_identity(), identity_before_empty);
    EXPECT_EQ(load_skin_library(app()).value().by_account.at("other"), std::vector<SavedSkin>{});
}

TEST_F(SkinLibraryTest, ReadsTheFilesItShouldAndRefusesTheRest) {
    // The fields of a valid skin without the braces around them, so that rows can append further
    // keys such as `source_uuid`, an unknown one or a duplicate.
    const std::string skin_fields =
        R"("id":"i","label":"l","url":"u","variant":"classic","head_icon":"","added_at":5)";
    struct Row {
        std::string_view name;
        std::string text;
        bool readable;
        // Zero means the row does not check a count.
        std::size_t skins = 0;  // in account "a"
    };
    // In array form the values follow the field order and all seven must be there: the row with
    // six is refused, although `source_uuid` may be missing as a key. 9223372036854775808 is 2^63,
    // one more than a signed 64-bit integer can hold.
    const Row rows[] = {
        {"empty object", "{}", true},
        {"array form, empty", "[]", true},
        {"extra keys", R"({"v":2,"by_account":{"a":[{)" + skin_fields + R"(,"extra":[1,{"x":2}]}]}})", true, 1},
        {"source uuid missing", R"({"by_account":{"a":[{)" + skin_fields + "}]}}", true, 1},
        {"source uuid text", R"({"by_account":{"a":[{)" + skin_fields + R"(,"source_uuid":"s"}]}})", true, 1},
        {"skins in array form", R"({"by_account":{"a":[["i","l","u","classic","",null,5]]}})", true, 1},
        {"store in array form", R"([{"a":[["i","l","u","classic","",null,5]]}])", true, 1},
        {"white space after", "{}\n\t ", true},
        {"no head icon", R"({"by_account":{"a":[{"id":"i","label":"l","url":"u","variant":"classic","added_at":5}]}})",
         false},
        {"skin array form short", R"({"by_account":{"a":[["i","l","u","classic","",5]]}})", false},
        {"added_at a fraction", R"({"by_account":{"a":[{)" + std::string(R"("id":"i","label":"l","url":"u",)") +
                                    R"("variant":"c","head_icon":"","added_at":5.5}]}})",
         false},
        {"added_at too large", R"({"by_account":{"a":[{"id":"i","label":"l","url":"u","variant":"c","head_icon":"",)"
                               R"("added_at":9223372036854775808}]}})",
         false},
        {"key given twice", R"({"by_account":{},"by_account":{}})", false},
        {"skin key given twice", R"({"by_account":{"a":[{)" + skin_fields + R"(,"label":"m"}]}})", false},
        {"text after the object", "{} x", false},
        {"not JSON", "", false},
    };
    for (const Row& row : rows) {
        write_file(row.text);
        const auto loaded = load_skin_library(app());
        // The message asks for the error just when loading failed, because a successful result has
        // none.
        EXPECT_EQ(loaded.has_value(), row.readable) << row.name << ": " << (loaded ? "" : loaded.error());
        if (loaded && row.skins) {
            EXPECT_EQ(loaded->by_account.at("a").size(), row.skins) << row.name;
        }
        if (!row.readable) {
            // Every change fails the same way and leaves the file as it was.
            const auto changed = upsert("a", "x", "https://t.example/x", "classic");
            ASSERT_FALSE(changed) << row.name;
            EXPECT_EQ(changed.error(), loaded.error()) << row.name;
            EXPECT_EQ(read_file(), row.text) << row.name;
        }
    }
}

TEST_F(SkinLibraryTest, ReadErrorsAreTheSystemsAndBytesThatAreNotText) {
    // The byte 0xFE cannot occur in UTF-8, so the file must be refused as text before its JSON
    // matters. The escape ends at the brace, which is not a hex digit.
    write_file("{\"by_account\":\xfe}");
    EXPECT_EQ(load_skin_library(app()).error(), "stream did not contain valid UTF-8");
    // The file has to go first, or no folder could be created under the same path.
    fs::remove(file());
    fs::create_directories(file());  // a folder where the file belongs
    const auto folder = upsert("a", "x", "https://t.example/x", "classic");
    ASSERT_FALSE(folder);
    // 21 is EISDIR on Linux: the system's own error number has to come through in the message.
    EXPECT_NE(folder.error().find("os error 21"), std::string::npos) << folder.error();
}

TEST_F(SkinLibraryTest, WithoutAnAppDataFolderEveryOperationFails) {
    // A relative path counts as an unknown folder. The last check makes sure the failed upsert did
    // not create it under the working directory.
    test::RecordingAppHandle relative{fs::path("relative-folder")};
    const auto loaded = load_skin_library(&relative);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), "The app data folder of the launcher is not known.");
    EXPECT_FALSE(upsert_saved_skin(&relative, "a", "l", "u", "classic", "", std::nullopt));
    EXPECT_FALSE(fs::exists("relative-folder"));
}

TEST_F(SkinLibraryTest, ConcurrentUpsertsOfDifferentUrlsAllLand) {
    constexpr int writers = 8;
    constexpr int per_writer = 10;
    std::vector<std::thread> threads;
    // An upsert loads the list, changes it and saves it. If two of them interleaved, both could
    // start from the same list and the later save would drop the other's skin. With 8 * 10
    // distinct addresses, one lost update gives fewer than 80 entries.
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([this, w] {
            for (int i = 0; i < per_writer; ++i) {
                const auto url = fmt::format("https://t.example/{}/{}", w, i);
                EXPECT_TRUE(upsert("acc", "x", url, "classic"));
            }
        });
    }
    // All writers must be done before the list is read, and a std::thread destroyed while joinable
    // ends the process.
    for (auto& thread : threads) thread.join();
    const auto list = saved_skins_for_account(app(), "acc");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), std::size_t{writers * per_writer});
}

// A child saves ever larger libraries until the parent kills it, in the middle of a save; the
// file must then hold one whole library, never a torn one.
TEST_F(SkinLibraryTest, AKillMidSaveLeavesAWholeLibrary) {
    // Puts a file in place before the child starts, so the size polling below has something to
    // read from the outset.
    ASSERT_TRUE(upsert("acc", "seed", "https://t.example/seed", "classic"));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Starts empty, so the child's first save replaces the seed entry. From then on the entry
        // at index i has the id i, which the last loop relies on.
        LibraryStore library;
        // Sixteen icons of 256 KiB make exactly 4 MiB, and the JSON around them takes the file
        // over the 4 MiB mark the parent waits for.
        const std::string icon(256 * 1024, 'A');  // a large file: a long write
        for (int round = 0;; ++round) {
            library.by_account["acc"].push_back(SavedSkin{.id = std::to_string(round),
                                                          .label = "l",
                                                          .url = std::to_string(round),
                                                          .variant = "classic",
                                                          .head_icon = icon,
                                                          .source_uuid = std::nullopt,
                                                          .added_at = round});
            // _exit leaves without running destructors or exit handlers inherited from the parent,
            // and the child never returns into the test runner. The code 3 then fails the parent's
            // check that a signal ended the child.
            if (!save_skin_library(app(), library)) ::_exit(3);
        }
    }
    // Once the saves are large the child spends nearly all its time inside one. Kill it at once
    // should the file ever shrink (a save that writes in place, caught in the act), else after a
    // second of saves.
    const auto size_now = [&] {
        // The overload with an error code does not throw. A file that cannot be measured counts as
        // size 0, so a moment without a file looks like a shrink and ends the watch below.
        std::error_code ec;
        const auto size = fs::file_size(file(), ec);
        return ec ? std::uintmax_t{0} : size;
    };
    // Bounds the wait on a slow machine or after the child has stopped saving.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    bool large = false;
    while (!large && std::chrono::steady_clock::now() < give_up) large = size_now() > 4 * 1024 * 1024;
    const auto watch_until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    // The child just adds entries, so the size of whole libraries can only grow between two
    // readings; a smaller one means an unfinished write is visible.
    for (std::uintmax_t seen = 0; std::chrono::steady_clock::now() < watch_until;) {
        const auto size = size_now();
        if (size < seen) break;
        seen = size;
    }
    ::kill(child, SIGKILL);
    int status = 0;
    // Once the child is reaped nothing writes to the file any more, so the load below sees its
    // final state. The check of `large` comes after this, so that a failure there leaves no child
    // running.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(large) << "the child never got to a large save";
    ASSERT_TRUE(WIFSIGNALED(status));
    const auto loaded = load_skin_library(app());
    ASSERT_TRUE(loaded) << loaded.error();
    const auto& list = loaded->by_account.at("acc");
    ASSERT_FALSE(list.empty());
    // The ids must run 0, 1, 2 without a gap. How many there are depends on when the kill came.
    for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].id, std::to_string(i));
}

}  // namespace
}  // namespace ruvo::skins
