// Backups and restores killed part-way, then the next start's recovery and the first status or
// the next operation: the servers folder holds exactly the server before or the server after,
// without the partial archive or the restore's stage the killed run left.

#include <regex>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "backup_fixture.hpp"
#include "killed_at.hpp"
#include "server/software/local_server_status.hpp"
#include "server/worlds/backup_archive.hpp"
#include "server/worlds/backup_records.hpp"
#include "server/worlds/dead_operation_folders.hpp"
#include "server/worlds/restore_backup.hpp"
#include "server/worlds/restore_recovery.hpp"

namespace ruvo::test {
namespace {

namespace fs = std::filesystem;

// The servers folder with the random parts of names left out: a previous folder is
// "before-restore-*", a backup is its label (its archive differs in its times and ids).
BackupTreeDigest servers_view(const fs::path& servers) {
    // Only the random folder name is replaced, so the files of the previous server still count
    // with their paths and digests.
    static const std::regex previous("^before-restore-[0-9a-f]{32}/");
    static const std::regex backup("^backups/local/(b-[0-9a-f]{32})\\.(zip|json)$");
    BackupTreeDigest view;
    for (const auto& [path, digest] : backup_tree_digest(servers)) {
        std::smatch found;
        // The whole path must match. A left .partial file does not, so it keeps its own path in
        // the view and makes a comparison fail.
        if (!std::regex_match(path, found, backup)) {
            view[std::regex_replace(path, previous, "before-restore-*/")] = digest;
            continue;
        }
        // The archive and the manifest both take their label from the .json file. An archive b-<32
        // hex>.zip labelled "manual" becomes backups/local/manual.zip, and "?" stands in when the
        // manifest cannot be read. Two backups with one label would fall together, so a test needs
        // different labels.
        const auto manifest = server::read_backup_manifest(TempDir::read(servers / "backups/local" / (found[1].str() + ".json")));
        view[fmt::format("backups/local/{}.{}", manifest ? manifest->backup.label : "?", found[2].str())] = "*";
    }
    return view;
}

// Adds the two entries that servers_view gives for one finished backup.
BackupTreeDigest with_backup(BackupTreeDigest view, std::string_view label) {
    view[fmt::format("backups/local/{}.zip", label)] = "*";
    view[fmt::format("backups/local/{}.json", label)] = "*";
    return view;
}

// A server with one backup, played since.
struct RestoreBench : ServerFolderTest {
    // testing::Test leaves TestBody pure virtual. Defining it lets a test create benches as plain
    // objects, two of them side by side.
    void TestBody() override {}
    // The backup comes before the last two writes, so a restore has something to undo: level.dat
    // gets its old text back and new.mca leaves the server. Without them the views before and
    // after would hardly differ.
    RestoreBench() {
        write("world/level.dat", "backed up");
        write("plugins/p.jar", "plugin");
        backup_id = server::backup_server(server, "manual")->id;
        write("world/level.dat", "played since");
        write("world/new.mca", "new");
    }
    Result<void> restore() const { return server::restore_backup_claimed(server, backup_id); }
    // What the launcher does next: the start's recovery, then the first status.
    void next_start() {
        auto recovered = server::recover_restore(server);
        EXPECT_TRUE(recovered) << recovered.error();
        (void)server::local_server_state_snapshot(state, server);
    }

    std::string backup_id;
    server::LocalServerState state;
};

struct RestoreKill {
    std::string_view journal;
    std::string_view step;
    // What the next start must leave: the server as it was, the same with the finished "Before
    // restore" backup added, or the restored server.
    enum Outcome { before, before_with_kept_backup, after } outcome;
    // GoogleTest finds this function by argument lookup and prints a failing parameter as
    // journal:step.
    friend void PrintTo(const RestoreKill& kill, std::ostream* out) { *out << kill.journal << ":" << kill.step; }
};

class RestoreKillTest : public ::testing::TestWithParam<RestoreKill> {};

TEST_P(RestoreKillTest, TheNextStartLeavesTheServerBeforeOrAfterAndNothingElse) {
    // An undisturbed restore in its own temporary folder supplies the expected result. The two
    // folders can be compared because servers_view takes out the random names.
    RestoreBench finished;
    ASSERT_TRUE(finished.restore());
    const auto after = servers_view(finished.servers);

    RestoreBench killed;
    const auto before = servers_view(killed.servers);
    ASSERT_TRUE(killed_at(GetParam().journal, GetParam().step, [&] { (void)killed.restore(); }));
    killed.next_start();
    const auto expected = GetParam().outcome == RestoreKill::before                    ? before
                          : GetParam().outcome == RestoreKill::before_with_kept_backup ? with_backup(before, "Before restore")
                                                                                       : after;
    EXPECT_EQ(servers_view(killed.servers), expected);
    // The view shows folders only through their files, so an empty stage folder would not appear
    // in it. This looks at the names themselves.
    for (const auto& name : names_in(killed.servers)) EXPECT_FALSE(name.starts_with("restore-stage-")) << name;
}

namespace restore_step = server::restore_steps;
constexpr auto restore_journal = restore_step::journal;

// The turning point is stage_moved. Up to server_moved the next start must go back to the old
// server, and from stage_moved on the restored one stays. The "Before restore" backup is
// unfinished at entry_archived, so nothing of it may remain there, but it is complete and kept
// once the journal is written.
INSTANTIATE_TEST_SUITE_P(
    Steps, RestoreKillTest,
    ::testing::Values(RestoreKill{restore_journal, restore_step::stage_verified, RestoreKill::before},
                      // Inside the "Before restore" backup.
                      RestoreKill{server::backup_steps::journal, server::backup_steps::entry_archived, RestoreKill::before},
                      RestoreKill{restore_journal, restore_step::journal_written, RestoreKill::before_with_kept_backup},
                      RestoreKill{restore_journal, restore_step::server_moved, RestoreKill::before_with_kept_backup},
                      RestoreKill{restore_journal, restore_step::stage_moved, RestoreKill::after},
                      RestoreKill{restore_journal, restore_step::journal_removed, RestoreKill::after}),
    [](const auto& param_info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so the dashes of
        // a step are replaced. The names must also differ from each other, so a step can be listed
        // only once.
        std::string name(param_info.param.step);
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

class BackupKillTest : public ServerFolderTest {
protected:
    void SetUp() override {
        write("world/level.dat", "level");
        write("world/region/r.0.0.mca", "region");
        ASSERT_TRUE(server::backup_server(server, "earlier"));
        // Taken after the finished backup and ahead of the killed one, this is the state that both
        // tests expect to get back.
        before = servers_view(servers);
        ASSERT_TRUE(killed_at(server::backup_steps::journal, server::backup_steps::entry_archived,
                              [&] { (void)server::backup_server(server, "killed"); }));
    }
    std::size_t partials() const {
        std::size_t count = 0;
        // ends_with gives a bool, which adds 1 for a match and 0 otherwise.
        for (const auto& name : names_in(backups())) count += name.ends_with(".partial");
        return count;
    }

    BackupTreeDigest before;
    server::LocalServerState state;
};

TEST_F(BackupKillTest, TheFirstStatusRemovesThePartialArchive) {
    // Without this check the test would also pass if the killed backup had left nothing to remove.
    ASSERT_EQ(partials(), 1U);
    (void)server::local_server_state_snapshot(state, server);
    EXPECT_EQ(servers_view(servers), before);
    EXPECT_EQ(partials(), 0U);
}

TEST_F(BackupKillTest, TheNextBackupRemovesThePartialArchive) {
    ASSERT_EQ(partials(), 1U);
    // With the flag set, the sweep counts as done, so create_backup has to remove the partial
    // archive itself.
    state.data->lock()->dead_items_swept = true;  // the first status came before the kill
    ASSERT_TRUE(server::create_backup(state, server, "next"));
    EXPECT_EQ(servers_view(servers), with_backup(before, "next"));
    EXPECT_EQ(partials(), 0U);
}

class LeftItemsTest : public ServerFolderTest {};

// Three names must go, each in its own place: .ruvo-stage- with 64 hex digits in the server
// folder, restore-stage- with 32 in the servers folder, and b- with 32 and .partial among the
// backups. The look-alikes miss by one digit, by upper case, by one folder level or by not being
// hex.
TEST_F(LeftItemsTest, OnlyTheOperationsOwnNamesGoAndLinksAreNotFollowed) {
    const std::string hex64(64, 'a');
    const std::string hex32(32, 'b');
    write(".ruvo-stage-" + hex64 + "/server/server.jar", "staged");
    temp.write("servers/restore-stage-" + hex32 + "/world/level.dat", "staged");
    temp.write("servers/backups/local/b-" + hex32 + ".partial", "PK");
    // Look-alikes, and the previous server of a finished restore.
    write(".ruvo-stage-" + std::string(63, 'a') + "/x", "short");
    write(".ruvo-stage-" + std::string(64, 'A') + "/x", "upper");
    write("plugins/.ruvo-stage-" + hex64 + "/x", "deeper");
    temp.write("servers/restore-stage-mine/x", "mine");
    temp.write("servers/before-restore-" + hex32 + "/world/level.dat", "previous");
    temp.write("servers/backups/local/notes.partial", "notes");
    temp.write("outside/keep.txt", "outside");
    // The name is a proper stage name, but it belongs to a link. Neither the link nor the file
    // behind it may be removed.
    fs::create_directory_symlink(temp / "outside", server / (".ruvo-stage-" + std::string(64, 'c')));

    server::remove_dead_operation_folders(server);
    // The digest covers the whole temporary folder, so a wrong removal outside the server would
    // show as well.
    EXPECT_EQ(backup_tree_digest(temp.path()),
              (BackupTreeDigest{{"outside/keep.txt", backup_sha256("outside")},
                                {"servers/backups/local/notes.partial", backup_sha256("notes")},
                                {"servers/before-restore-" + hex32 + "/world/level.dat", backup_sha256("previous")},
                                {"servers/local/.ruvo-stage-" + std::string(63, 'a') + "/x", backup_sha256("short")},
                                {"servers/local/.ruvo-stage-" + std::string(64, 'A') + "/x", backup_sha256("upper")},
                                {"servers/local/plugins/.ruvo-stage-" + hex64 + "/x", backup_sha256("deeper")},
                                {"servers/local/ruvo-server.json", backup_sha256(TempDir::read(server / "ruvo-server.json"))},
                                {"servers/restore-stage-mine/x", backup_sha256("mine")}}));
    // The digest leaves out links, so the link needs a check of its own.
    EXPECT_TRUE(fs::is_symlink(server / (".ruvo-stage-" + std::string(64, 'c'))));
}

TEST_F(LeftItemsTest, WhatAJournalStillNeedsStays) {
    // Both names have the right form and would be removed if no journal were there.
    const std::string stage = ".ruvo-stage-" + std::string(64, 'a');
    const std::string restore_stage = "restore-stage-" + std::string(32, 'b');
    write(stage + "/server/server.jar", "staged");
    temp.write("servers/" + restore_stage + "/x", "staged");
    // Journals whose recovery failed: their items are all that is left of the change.
    write("ruvo-version-transaction.json", "not a journal");
    // The restore's journal lies beside the server folder, the version change's journal inside it.
    // Neither can be read, so what they refer to is unknown and both stages must stay.
    temp.write("servers/restore-local.json", "not a journal");
    server::LocalServerState state;
    // The status must report the failed recovery. The direct call after it shows that the removal
    // itself also respects the journals.
    EXPECT_EQ(server::local_server_state_snapshot(state, server).phase, "error");
    server::remove_dead_operation_folders(server);
    EXPECT_TRUE(fs::exists(server / stage / "server/server.jar"));
    EXPECT_TRUE(fs::exists(servers / restore_stage / "x"));
}

}  // namespace
}  // namespace ruvo::test
