// The backup list as the manifests in the backups folder give it, and the manifest reader.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "backup_fixture.hpp"
#include "server/worlds/backup_archive.hpp"
#include "server/worlds/backup_list.hpp"
#include "server/worlds/backup_records.hpp"
#include "support/time_zone.hpp"

namespace ruvo::test {
namespace {

namespace fs = std::filesystem;

// `extra` goes in as raw JSON ahead of "backup" and must end with its own comma. The id is also
// used as the label, which is what listed_labels returns. The digit of "version":1 stands at
// offset 11, and tests below replace it there, so the text before it must not change length.
std::string manifest_text(std::string_view id, std::string_view created, std::string_view extra = "") {
    return fmt::format(R"({{"version":1,"server_id":"local",{}"backup":{{"id":"{}","created":"{}","version":"1.21.4",)"
                       R"("engine":"vanilla","bytes":3,"files":1,"label":"{}"}},)"
                       R"("entries":[{{"path":"a.txt","bytes":3,"hash":"{}"}}]}})",
                       extra, id, created, id, std::string(64, 'a'));
}

class BackupListTest : public ServerFolderTest {
protected:
    void put(std::string_view name, std::string_view content) const {
        temp.write(fmt::format("servers/backups/local/{}", name), content);
    }
    // A failed listing records a test failure and returns no labels, so the caller's comparison
    // still runs without touching a missing value.
    std::vector<std::string> listed_labels() const {
        auto listed = server::list_backups(server);
        EXPECT_TRUE(listed) << listed.error();
        std::vector<std::string> labels;
        if (listed)
            for (const auto& backup : *listed) labels.push_back(backup.label);
        return labels;
    }
};

TEST_F(BackupListTest, NoBackupsFolderIsAnEmptyList) {
    auto listed = server::list_backups(server);
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_TRUE(listed->empty());
}

TEST_F(BackupListTest, NewestFirstByTheCreatedText) {
    put("old.json", manifest_text("old", "2026-01-01T10:00:00+00:00"));
    put("whole.json", manifest_text("whole", "2026-01-02T10:00:00+00:00"));
    put("fraction.json", manifest_text("fraction", "2026-01-02T10:00:00.123+00:00"));
    put("newest.json", manifest_text("newest", "2026-03-01T00:00:00+00:00"));
    // "+" sorts below ".", so the whole second comes after its fractions.
    EXPECT_EQ(listed_labels(), (std::vector<std::string>{"newest", "fraction", "whole", "old"}));
}

// Berlin's clocks went back from 03:00 to 02:00 at 01:00 UTC on 2026-10-25: in local time the
// later of these two backups reads earlier.
TEST_F(BackupListTest, CreatedIsUtcInEveryZoneSoOrderHoldsAcrossAFallBack) {
    using namespace std::chrono;
    // 00:45 UTC is 02:45 in Berlin's summer time, and 01:15 UTC is 02:15 in its winter time.
    // Sorting by local text would put the earlier backup first.
    const auto before_change = sys_days{2026y / October / 25} + 45min;
    const auto after_change = sys_days{2026y / October / 25} + 1h + 15min + 250ms;
    for (const char* zone : zones_around_utc) {
        ScopedTimeZone in_zone(zone);
        EXPECT_EQ(server::rfc3339_utc(before_change), "2026-10-25T00:45:00+00:00") << zone;
        EXPECT_EQ(server::rfc3339_utc(after_change), "2026-10-25T01:15:00.250+00:00") << zone;
        // Each zone overwrites the same two files, so the list holds two backups on every pass.
        put("earlier.json", manifest_text("earlier", server::rfc3339_utc(before_change)));
        put("later.json", manifest_text("later", server::rfc3339_utc(after_change)));
        EXPECT_EQ(listed_labels(), (std::vector<std::string>{"later", "earlier"})) << zone;
    }
}

TEST_F(BackupListTest, ItemsThatAreNotManifestsArePassedOver) {
    put("good.json", manifest_text("good", "2026-01-01T10:00:00+00:00"));
    put("extra-keys.json", manifest_text("extra", "2026-01-01T09:00:00+00:00", R"("note":{"x":[1,2]},)"));
    // Offset 11 is the version digit, so this manifest says version 2. It is still listed: the
    // list does not stop at a version other than 1.
    put("v2.json", manifest_text("v2", "2026-01-01T08:00:00+00:00").replace(11, 1, "2"));
    std::string other = manifest_text("other-server", "2026-01-01T07:30:00+00:00");
    // The seven characters are "local" with its quotes. The manifest names another server and is
    // listed all the same, because the folder decides and not server_id.
    put("other.json", other.replace(other.find("\"local\""), 7, "\"other\""));
    put("notes.json", R"({"anything": true})");
    // The extra key makes server_id appear twice, which the reader refuses, so the item is passed
    // over.
    put("twice.json", manifest_text("twice", "2026-01-01T07:00:00+00:00", R"("server_id":"other",)"));
    // The content is valid; only the upper-case extension keeps it out of the list.
    put("upper.JSON", manifest_text("upper", "2026-01-01T06:00:00+00:00"));
    put("b-1.partial", "half an archive");
    // The link leads to a valid manifest. If links were followed, "good" would be listed twice.
    fs::create_symlink(servers / "backups/local/good.json", servers / "backups/local/linked.json");
    // The order follows the created times: 10:00, 09:00, 08:00 and 07:30.
    EXPECT_EQ(listed_labels(), (std::vector<std::string>{"good", "extra", "v2", "other-server"}));
}

TEST_F(BackupListTest, ManifestInArrayForm) {
    // Fields go by position here: version, server id, backup, entries. Within the backup the id
    // comes first and the label last, and an entry is path, bytes and hash.
    put("array.json", fmt::format(R"([1,"local",["arr","2026-01-01T00:00:00+00:00","1.21.4","vanilla",3,1,"arr"],)"
                                  R"([["a.txt",3,"{}"]]])",
                                  std::string(64, 'a')));
    EXPECT_EQ(listed_labels(), std::vector<std::string>{"arr"});
}

TEST_F(BackupListTest, UnreadableItemsEndTheListing) {
    // A folder whose name ends in .json is not passed over like the items above; its read error
    // becomes the result of the whole listing.
    fs::create_directories(servers / "backups/local/folder.json");
    EXPECT_EQ(server::list_backups(server).error(), "Is a directory (os error 21)");
    fs::remove(servers / "backups/local/folder.json");
    put("huge.json", "");
    // resize_file makes the file one byte too long without the test writing that much. The size
    // error must win over the content, which is no manifest and would otherwise just be passed
    // over.
    fs::resize_file(servers / "backups/local/huge.json", server::manifest_size_limit + 1);
    EXPECT_EQ(server::list_backups(server).error(), "File exceeds its size limit.");
}

TEST(BackupRecords, ReaderRefusesWhatIsNotExactlyAManifest) {
    const std::string good = manifest_text("id", "2026-01-01T00:00:00+00:00");
    ASSERT_TRUE(server::read_backup_manifest(good));
    const std::string refused[] = {
        manifest_text("id", "t", R"("version":1,)"),                       // a key twice
        manifest_text("id", "t").replace(11, 1, "256"),                      // not a u8
        manifest_text("id", "t").replace(11, 1, "-1"),
        R"({"version":1,"server_id":"local","entries":[]})",                // no backup
        manifest_text("id", "t").replace(manifest_text("id", "t").find("\"bytes\":3"), 9, "\"bytes\":-3"),
    };
    for (const auto& text : refused) EXPECT_FALSE(server::read_backup_manifest(text)) << text;

    // The array form gives the stage first and the previous folder second. In the object form an
    // unknown key is skipped, while a repeated or absent key refuses the journal.
    EXPECT_TRUE(server::read_restore_journal(R"(["restore-stage-a","before-restore-b"])"));
    EXPECT_TRUE(server::read_restore_journal(R"({"stage":"s","previous":"p","other":1})"));
    EXPECT_FALSE(server::read_restore_journal(R"({"stage":"s","stage":"t","previous":"p"})"));
    EXPECT_FALSE(server::read_restore_journal(R"({"stage":"s"})"));
}

}  // namespace
}  // namespace ruvo::test
