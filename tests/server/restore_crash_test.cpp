// A restore killed at each durable step of its swap, or its recovery killed part-way, and then
// the recovery: the server folder holds the old tree or the restored one, never none, and no
// journal remains.

#include <functional>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "backup_fixture.hpp"
#include "killed_at.hpp"
#include "server/worlds/backup_archive.hpp"
#include "server/worlds/restore_backup.hpp"
#include "server/worlds/restore_recovery.hpp"

namespace ruvo::test {
namespace {

namespace fs = std::filesystem;
namespace restore_step = server::restore_steps;

// Builds a server folder, stops a restore or its recovery at a named step, or writes a journal by
// hand, and then runs recover_restore on what is left. Results are judged against tree digests
// taken before the interruption, so a mix of old and restored files matches neither. The
// parameterized tests pick the step to stop at; the journal tests stop nothing and pin which
// journals are acted on and which stay in place with an error.
bool restore_killed_at(std::string_view step, const std::function<void()>& work) {
    return test::killed_at(restore_step::journal, step, work);
}

class RestoreCrashTest : public ServerFolderTest {
public:
    RestoreCrashTest() {
        // The order of these writes is the test data. The backup is made between two sets of them,
        // so the trees differ by one changed file and one added file, and a half-finished swap
        // cannot pass for either.
        write("world/level.dat", "backed up");
        write("plugins/p.jar", "plugin");
        // Must come before the later writes. It passes through without_skipped because it is
        // compared with what a backup brings back, while old_tree is the folder exactly as it
        // stood.
        restored_tree = without_skipped(backup_tree_digest(server));
        backup_id = server::backup_server(server, "manual")->id;
        write("world/level.dat", "played since");
        write("world/new.mca", "new");
        old_tree = backup_tree_digest(server);
    }

    void expect_one_whole_tree(const BackupTreeDigest& expected) const {
        // ASSERT leaves this helper only, not the calling test; it keeps the digest from being
        // taken of a folder that is not there.
        ASSERT_TRUE(fs::is_directory(server));
        EXPECT_EQ(backup_tree_digest(server), expected);
        // The journal lies outside the server folder, so the digest above says nothing about it.
        EXPECT_FALSE(fs::exists(servers / "restore-local.json"));
    }

    std::string backup_id;
    BackupTreeDigest restored_tree;
    BackupTreeDigest old_tree;
};

struct SwapKill {
    std::string_view step;
    bool restored;  // which tree the recovery keeps
};

class RestoreSwapKillTest : public RestoreCrashTest, public ::testing::WithParamInterface<SwapKill> {};

TEST_P(RestoreSwapKillTest, RecoveryKeepsOneWholeTree) {
    // Asserting the kill matters: if the step were never reached, the rest would test a finished
    // restore and pass for the wrong reason.
    ASSERT_TRUE(restore_killed_at(GetParam().step, [&] { (void)server::restore_backup_claimed(server, backup_id); }));
    auto recovered = server::recover_restore(server);
    ASSERT_TRUE(recovered) << recovered.error();
    expect_one_whole_tree(GetParam().restored ? restored_tree : old_tree);
    // A second recovery finds nothing to do.
    ASSERT_TRUE(server::recover_restore(server));
    // Success alone would not show that the second recovery left the tree alone, so the digest is
    // compared again.
    expect_one_whole_tree(GetParam().restored ? restored_tree : old_tree);
}

// The outcome turns at stage_moved. Up to server_moved the restored tree is not yet in place and
// recovery goes back to the old one; from stage_moved on the restored tree stands at the server's
// path and is kept.
INSTANTIATE_TEST_SUITE_P(Steps, RestoreSwapKillTest,
                         ::testing::Values(SwapKill{restore_step::journal_written, false}, SwapKill{restore_step::server_moved, false},
                                           SwapKill{restore_step::stage_moved, true}, SwapKill{restore_step::journal_removed, true}),
                         [](const auto& param_info) {
                             std::string name(param_info.param.step);
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so the hyphens of a step name have to go.
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

class RecoveryKillTest : public RestoreCrashTest, public ::testing::WithParamInterface<std::string_view> {};

TEST_P(RecoveryKillTest, RecoveryKilledPartWayIsFinishedByTheNext) {
    // Stopped here, the restore has moved the old folder away and put nothing in its place, so the
    // recovery has a folder to move back and steps to be killed at.
    ASSERT_TRUE(restore_killed_at(restore_step::server_moved, [&] { (void)server::restore_backup_claimed(server, backup_id); }));
    ASSERT_FALSE(fs::exists(server));
    ASSERT_TRUE(restore_killed_at(GetParam(), [&] { (void)server::recover_restore(server); }));
    auto recovered = server::recover_restore(server);
    ASSERT_TRUE(recovered) << recovered.error();
    // The old tree is expected whatever the parameter, since the first kill came before the stage
    // was moved in.
    expect_one_whole_tree(old_tree);
}

INSTANTIATE_TEST_SUITE_P(Steps, RecoveryKillTest,
                         ::testing::Values(restore_step::recovery_moved_back, restore_step::recovery_checked,
                                           restore_step::recovery_journal_removed),
                         [](const auto& param_info) {
                             std::string name(param_info.param);
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

class RecoveryJournalTest : public ServerFolderTest {
public:
    void journal(std::string_view text) const { temp.write("servers/restore-local.json", text); }
};

TEST_F(RecoveryJournalTest, WithoutJournalNothingIsTouched) {
    // Covers the whole temporary folder, so something created beside the server folder would show
    // too.
    const auto before = backup_tree_digest(temp.path());
    EXPECT_TRUE(server::recover_restore(server));
    EXPECT_EQ(backup_tree_digest(temp.path()), before);
}

TEST_F(RecoveryJournalTest, JournalsThatCannotBeTrustedStay) {
    // Each case breaks one rule: the expected name prefixes, a key given twice, JSON syntax, the
    // size, and a name that starts correctly but climbs out with "../". The padded journal is
    // otherwise well formed, so its length alone refuses it; its doubled braces are fmt's escape
    // for single ones.
    const struct {
        std::string journal;
        const char* text;
    } cases[] = {
        {R"({"stage":"restore-stage-a","previous":"elsewhere"})", "Invalid restore recovery paths."},
        {R"({"stage":"x","previous":"before-restore-a"})", "Invalid restore recovery paths."},
        {R"({"stage":"restore-stage-a","stage":"restore-stage-b","previous":"before-restore-a"})",
         "Invalid restore recovery journal."},
        {"not json", "Invalid restore recovery journal."},
        {fmt::format(R"({{"stage":"restore-stage-a","previous":"before-restore-a","pad":"{}"}})", std::string(4096, 'p')),
         "File exceeds its size limit."},
        {R"({"stage":"restore-stage-a","previous":"before-restore-../../x"})", "Invalid server file or folder name."},
    };
    for (const auto& c : cases) {
        journal(c.journal);
        auto recovered = server::recover_restore(server);
        ASSERT_FALSE(recovered) << c.journal;
        EXPECT_EQ(recovered.error(), c.text) << c.journal;
        EXPECT_TRUE(fs::exists(servers / "restore-local.json"));
    }
}

TEST_F(RecoveryJournalTest, MissingServerFolderComesBackFromThePreviousFolder) {
    write("world/level.dat", "level");
    const auto before = backup_tree_digest(server);
    // Recreates by hand the state after the server was moved. There is no stage folder, so the
    // previous one has to be enough.
    fs::rename(server, servers / "before-restore-1");
    journal(R"({"stage":"restore-stage-1","previous":"before-restore-1"})");
    ASSERT_TRUE(server::recover_restore(server));
    EXPECT_EQ(backup_tree_digest(server), before);
    EXPECT_FALSE(fs::exists(servers / "restore-local.json"));
}

TEST_F(RecoveryJournalTest, NeitherFolderOrALinkedOneNeedsReview) {
    journal(R"({"stage":"restore-stage-1","previous":"before-restore-1"})");
    // Now neither the server folder nor before-restore-1 exists.
    fs::rename(server, temp / "moved-away");
    EXPECT_EQ(server::recover_restore(server).error(),
              "The interrupted restore needs review. Previous data was not found.");
    // The link leads to a complete server folder, so being a link is the sole reason for the
    // refusal.
    fs::create_directory_symlink(temp / "moved-away", server);
    EXPECT_EQ(server::recover_restore(server).error(), "Linked restore directory is not allowed.");
    // Removes the link itself, not the folder it points to, which the next line then moves back.
    fs::remove(server);
    fs::rename(temp / "moved-away", server);
    // A folder at the server's path is not enough for recovery to finish; it must hold its
    // configuration.
    fs::remove(server / "ruvo-server.json");
    EXPECT_EQ(server::recover_restore(server).error(), "Server configuration is missing.");
    // The one journal written at the start has outlasted all three refusals.
    EXPECT_TRUE(fs::exists(servers / "restore-local.json"));
}

}  // namespace
}  // namespace ruvo::test
