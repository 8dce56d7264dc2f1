// The exchange of a version change and its undo: the plan is on disk before anything moves, a
// commit killed after any step comes back whole through the recovery, and journals that cannot
// be trusted are never acted on.

#include <functional>
#include <regex>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "backup_fixture.hpp"
#include "core/random.hpp"
#include "killed_at.hpp"
#include "server/files/server_json.hpp"
#include "server/software/local_server_status.hpp"
#include "server/software/version_transaction.hpp"
#include "support/result_text.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::test {
namespace {

namespace fs = std::filesystem;
using server::software::Move;
namespace version_step = server::software::version_steps;

// The tree as a player would judge it: staging folders and empty backup folders do not count,
// and a backup folder's random part is left out so two runs compare.
BackupTreeDigest server_view(const fs::path& folder) {
    BackupTreeDigest view;
    // The random part must be exactly 16 lower-case hex digits followed by a slash. A folder name
    // of another shape keeps its full path, and the comparison then shows it as a difference.
    static const std::regex backup_name("^(version-backup-[^/]*-)[0-9a-f]{16}/");
    for (auto& [path, digest] : backup_tree_digest(folder)) {
        if (path.starts_with(".ruvo-stage-")) continue;
        view[std::regex_replace(path, backup_name, "$1*/")] = digest;
    }
    return view;
}

// A server folder with its configuration and a staging folder of a change beside it.
struct VersionFolders {
    // The initialisers build on one another: server needs temp, and staged needs both server and
    // stage_name. The members are initialised in the order of their declaration, so that order
    // must stay as it is.
    VersionFolders()
        : server(temp / "servers/local"), stage_name(".ruvo-stage-" + core::random_hex_token()),
          staged(server / stage_name / "server") {
        // The version given here names the backup folder, which is why the tests expect
        // "version-backup-1.21.4-" followed by random digits. The configuration is on disk before
        // any layout runs, so it counts among the live files even in tests that write only one or
        // two others.
        write("ruvo-server.json",
              R"({"id":"local","name":"Test server","version":"1.21.4","memory_mb":2048,"java_major":21,)"
              R"("jar_sha1":"0123456789abcdef0123456789abcdef01234567","port":25565,"engine":"paper"})");
    }

    fs::path write(std::string_view relative, std::string_view content) const {
        return temp.write(fmt::format("servers/local/{}", relative), content);
    }

    // A Paper server with a plugin, a world and files the exchange must leave alone.
    void lay_out_live() const {
        write("server.jar", "old jar");
        write("server.properties", "level-name=world\n");
        write("ruvo-extensions.json", "[]");
        write("plugins/Old.jar", "old plugin");
        write("plugins/Old/config.yml", "setting: 1");
        write("world/level.dat", "old level");
        write("eula.txt", "eula=true");
        write("runtime-aaaa/server.jar", "old runtime");
    }

    // The prepared server differs in content from the live one wherever a test must tell the two
    // apart. Its level-name, its world folder and the name that commit() passes on must agree,
    // because a plan whose world is not in the staging folder is refused.
    void lay_out_staged() const {
        stage("server.jar", "new jar");
        stage("server.properties", "level-name=world-0123456789abcdef\n");
        stage("ruvo-server.json", R"({"version":"26.2"})");
        stage("ruvo-extensions.json", "[]");
        stage("ruvo-world-versions.json", R"({"world-0123456789abcdef":"26.2"})");
        stage("world-0123456789abcdef/level.dat", "new level");
        stage("plugins/New.jar", "new plugin");
        stage("runtime-bbbb/server.jar", "new runtime");
        // Not one of the items a commit takes over. It has a live counterpart with other content,
        // so a commit that moved everything in the staging folder would be noticed.
        stage("eula.txt", "staged eula");
    }

    void stage(std::string_view relative, std::string_view content) const {
        temp.write(fmt::format("servers/local/{}/server/{}", stage_name, relative), content);
    }

    // On success the result holds the name of the backup folder relative to the server folder, not
    // a full path; the tests join it to server themselves.
    Result<std::string> commit() const {
        return server::software::commit_version_transaction(server, staged, "world-0123456789abcdef");
    }

    fs::path journal() const { return server / "ruvo-version-transaction.json"; }

    // The assertion sits in a helper, so a failed write ends only this function and marks the test
    // as failed; the calling test still runs on.
    void write_journal(const std::vector<Move>& moves) const {
        ASSERT_TRUE(server::software::write_version_journal(journal(), moves));
    }

    TempDir temp;
    fs::path server;
    std::string stage_name;
    fs::path staged;
};

// The folders are a base of their own and not part of the gtest fixture, so a test can create
// further independent servers, as the refusal table and the staging kill test do.
class VersionJournalTest : public ::testing::Test, public VersionFolders {};

TEST_F(VersionJournalTest, CommitSwapsTheListedItemsAndKeepsTheRest) {
    lay_out_live();
    lay_out_staged();
    auto backup = commit();
    ASSERT_TRUE(backup) << backup.error();
    EXPECT_TRUE(std::regex_match(*backup, std::regex("version-backup-1\\.21\\.4-[0-9a-f]{16}")));
    const auto tree = backup_tree_digest(server);
    // True only if the path exists and its content has the expected digest. It reads the one
    // snapshot taken after the commit, so all checks below describe the same moment.
    const auto has = [&](const std::string& path, std::string_view content) {
        const auto found = tree.find(path);
        return found != tree.end() && found->second == backup_sha256(content);
    };
    EXPECT_TRUE(has("server.jar", "new jar"));
    EXPECT_TRUE(has("plugins/New.jar", "new plugin"));
    EXPECT_TRUE(has("world-0123456789abcdef/level.dat", "new level"));
    EXPECT_TRUE(has("runtime-bbbb/server.jar", "new runtime"));
    EXPECT_TRUE(has(*backup + "/server.jar", "old jar"));
    EXPECT_TRUE(has(*backup + "/plugins/Old/config.yml", "setting: 1"));
    EXPECT_TRUE(has(*backup + "/ruvo-extensions.json", "[]"));
    // Worlds, earlier runtimes and unlisted files stay; what was not listed stays staged.
    EXPECT_TRUE(has("world/level.dat", "old level"));
    EXPECT_TRUE(has("runtime-aaaa/server.jar", "old runtime"));
    EXPECT_TRUE(has("eula.txt", "eula=true"));
    EXPECT_TRUE(has(stage_name + "/server/eula.txt", "staged eula"));
    EXPECT_FALSE(fs::exists(journal()));
}

// The live server has no plugins folder and no ruvo-extensions.json, although staged ones come in.
// Such items have nothing to back up and must not make the commit fail. The third name in the
// expected list, ruvo-server.json, was written by the constructor.
TEST_F(VersionJournalTest, OnlyExistingItemsAreBackedUp) {
    write("server.jar", "old jar");
    write("server.properties", "level-name=world\n");
    lay_out_staged();
    auto backup = commit();
    ASSERT_TRUE(backup) << backup.error();
    EXPECT_EQ(names_in(server / *backup), (std::vector<std::string>{"ruvo-server.json", "server.jar", "server.properties"}));
}

TEST_F(VersionJournalTest, RefusalsComeBeforeTheJournalAndMoveNothing) {
    const struct {
        const char* name;
        std::function<void(const VersionFolders&)> arrange;
        std::string text;
    } cases[] = {
        {"staged world clashes with a live world",
         [](const VersionFolders& t) { t.write("world-0123456789abcdef/level.dat", "live"); },
         "A prepared version file would overwrite an existing world or runtime."},
        {"staged runtime clashes with a live one", [](const VersionFolders& t) { t.write("runtime-bbbb/x", "live"); },
         "A prepared version file would overwrite an existing world or runtime."},
        {"staged item missing", [](const VersionFolders& t) { fs::remove(t.staged / "ruvo-extensions.json"); },
         "Prepared version is missing ruvo-extensions.json."},
        {"staged world missing", [](const VersionFolders& t) { fs::remove_all(t.staged / "world-0123456789abcdef"); },
         "Prepared version is missing world-0123456789abcdef."},
        {"staged item is a link",
         [](const VersionFolders& t) {
             // The regular file has to go first, since a symlink cannot be created over an
             // existing path. The link points at a file that exists, so the refusal is about the
             // link itself and not about a missing target.
             fs::remove(t.staged / "server.jar");
             fs::create_symlink(t.server / "eula.txt", t.staged / "server.jar");
         },
         "Linked server files or folders are not supported."},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh server with a single fault, so the exact error text can be tied
        // to that fault and no case inherits the changes of another.
        VersionFolders t;
        t.lay_out_live();
        t.lay_out_staged();
        c.arrange(t);
        // Taken after the arrangement, so the fault itself belongs to the state that the refused
        // commit must leave untouched.
        const auto before = backup_tree_digest(t.server);
        EXPECT_EQ(error_of(t.commit()), c.text) << c.name;
        EXPECT_EQ(backup_tree_digest(t.server), before) << c.name;
        EXPECT_FALSE(fs::exists(t.journal())) << c.name;
    }
}

class VersionCommitKillTest : public VersionJournalTest, public ::testing::WithParamInterface<int> {};

// The plan above has 6 backup moves and 9 staged moves; step 16 is the journal's removal.
constexpr int planned_moves = 15;

// Runs once for each point at which the commit can stop. Step 0 is after the journal is written
// and before the first move, steps 1 to 15 follow a move each, and step 16 follows the removal of
// the journal. That removal is the dividing line: up to 15 the recovery goes back, at 16 the new
// version stands.
TEST_P(VersionCommitKillTest, RecoveryGivesTheTreeBeforeOrAfter) {
    lay_out_live();
    lay_out_staged();
    // These two live entries are what this test adds to the common layout; with them the plan
    // grows from 13 moves to 15. Another live item that the commit backs up would change
    // planned_moves as well.
    write("ruvo-world-versions.json", R"({"world":"1.21.4"})");
    write("mods/Mod.jar", "mod");
    const auto before = server_view(server);
    const int step = GetParam();
    ASSERT_TRUE(killed_at(version_step::commit, std::to_string(step), [&] { (void)commit(); }));
    EXPECT_EQ(fs::exists(journal()), step <= planned_moves);
    // At step 16 there is no journal left, and the recovery must then report success and change
    // nothing.
    ASSERT_TRUE(server::software::recover_version_transaction(server));
    EXPECT_FALSE(fs::exists(journal()));
    auto after = server_view(server);
    if (step <= planned_moves) {
        EXPECT_EQ(after, before);
        // server_view leaves staging folders out, so the comparison above cannot show whether the
        // new files went back to where they came from.
        EXPECT_TRUE(fs::exists(staged / "server.jar")) << "the staged items are back in the staging folder";
    } else {
        EXPECT_EQ(after.at("server.jar"), backup_sha256("new jar"));
        EXPECT_EQ(after.at("version-backup-1.21.4-*/mods/Mod.jar"), backup_sha256("mod"));
    }
}

// The end of the range is excluded, so this gives 0 to 16.
INSTANTIATE_TEST_SUITE_P(Steps, VersionCommitKillTest, ::testing::Range(0, planned_moves + 2));

// lay_out_live and lay_out_staged alone: 5 backup moves and 8 staged moves.
constexpr int staged_plan_moves = 13;

// The whole server folder, staging folders included: a killed change leaves nothing behind once
// the first status has recovered it.
class VersionStagingKillTest : public VersionJournalTest, public ::testing::WithParamInterface<int> {};

TEST_P(VersionStagingKillTest, TheFirstStatusLeavesTheServerBeforeOrAfterAndNoStaging) {
    // Unlike server_view this keeps the staging paths, so a staged file left behind makes the
    // trees differ.
    const auto whole_view = [](const fs::path& folder) {
        static const std::regex backup_name("^(version-backup-[^/]*-)[0-9a-f]{16}/");
        BackupTreeDigest view;
        for (auto& [path, digest] : backup_tree_digest(folder)) view[std::regex_replace(path, backup_name, "$1*/")] = digest;
        return view;
    };
    // A second server whose commit runs to its end supplies the expected result for a kill after
    // the journal's removal. The random digits of its backup folder differ from those of the
    // tested server, hence the masking.
    VersionFolders finished;
    finished.lay_out_live();
    finished.lay_out_staged();
    ASSERT_TRUE(finished.commit());
    fs::remove_all(finished.server / finished.stage_name);  // as the change does once its commit is done
    const auto after = whole_view(finished.server);

    lay_out_live();
    // Taken before the staged files are laid out: to match it, the first status must undo the
    // moves and also delete the staging folder.
    const auto before = whole_view(server);
    lay_out_staged();
    const int step = GetParam();
    // No recovery is called after this kill; the status snapshot has to do it by itself.
    ASSERT_TRUE(killed_at(version_step::commit, std::to_string(step), [&] { (void)commit(); }));
    server::LocalServerState state;
    const auto status = server::local_server_state_snapshot(state, server);
    // The staged configuration of this fixture is a stand-in that does not load.
    if (step <= staged_plan_moves) {
        EXPECT_EQ(status.phase, "stopped") << status.message.value_or("");
    }
    EXPECT_EQ(whole_view(server), step <= staged_plan_moves ? before : after);
    // The top-level names are checked too, so a staging folder is found by its name and not only
    // through the files in it.
    for (const auto& name : names_in(server)) EXPECT_FALSE(name.starts_with(".ruvo-stage-")) << name;
}

// The chosen stops are before any move, after the first backup, in the middle of the staged moves
// (8 is 5 backups and 3 staged moves), after the last move, and after the journal's removal.
INSTANTIATE_TEST_SUITE_P(Steps, VersionStagingKillTest,
                         ::testing::Values(0, 1, 8, staged_plan_moves, staged_plan_moves + 1));

class VersionRecoveryKillTest : public VersionJournalTest, public ::testing::WithParamInterface<int> {};

// The second recovery finds some moves already undone and the rest still done. It must pass over
// the former and finish the latter, which works only if the journal outlives the first,
// interrupted recovery.
TEST_P(VersionRecoveryKillTest, ARecoveryKilledPartWayIsFinishedByTheNext) {
    lay_out_live();
    lay_out_staged();
    const auto before = server_view(server);
    // Every move done, the journal still there: the recovery has the most to undo.
    const int all_moves = 13;
    ASSERT_TRUE(killed_at(version_step::commit, std::to_string(all_moves), [&] { (void)commit(); }));
    ASSERT_TRUE(fs::exists(journal()));
    ASSERT_TRUE(killed_at(version_step::recovery, std::to_string(GetParam()),
                                  [&] { (void)server::software::recover_version_transaction(server); }));
    ASSERT_TRUE(server::software::recover_version_transaction(server));
    EXPECT_EQ(server_view(server), before);
    EXPECT_FALSE(fs::exists(journal()));
}

// Gives 1 to 13, one stop after each rename that undoes the 13 moves.
INSTANTIATE_TEST_SUITE_P(UndoRenames, VersionRecoveryKillTest, ::testing::Range(1, 14));

// Between the backup of the old configuration and the arrival of the new one, the server looks as
// if nothing were installed. The status must recover before it draws that conclusion, and then
// report the old version 1.21.4, not the staged 26.2.
TEST_F(VersionJournalTest, ThePollRecoversWhileNoConfigurationIsThere) {
    lay_out_live();
    lay_out_staged();
    const auto before = server_view(server);
    // Move 3 takes ruvo-server.json into the backup; the staged one has not come in yet.
    ASSERT_TRUE(killed_at(version_step::commit, "3", [&] { (void)commit(); }));
    ASSERT_FALSE(fs::exists(server / "ruvo-server.json"));
    server::LocalServerState state;
    const auto status = server::local_server_state_snapshot(state, server);
    EXPECT_EQ(status.phase, "stopped") << status.message.value_or("");
    ASSERT_TRUE(status.installed);
    EXPECT_EQ(status.installed->version, "1.21.4");
    EXPECT_EQ(server_view(server), before);
}

// A folder whose entries cannot be renamed or removed, even by root, while the guard lives.
class ImmutableFolder {
public:
    // The immutable flag stops changes to the entries of this one folder, not those inside its
    // subfolders. If chattr is missing, not permitted or not supported by the file system, held()
    // stays false and the tests skip.
    explicit ImmutableFolder(fs::path folder) : folder_(std::move(folder)) {
        held_ = run_tool({"chattr", "+i", folder_.string()}).exit_code == 0;
    }
    ~ImmutableFolder() { release(); }
    // May be called more than once: clearing held_ makes the destructor's later call do nothing.
    // The flag has to be off before the temporary folder is cleaned up, since entries of an
    // immutable folder cannot be deleted.
    void release() {
        if (held_) (void)run_tool({"chattr", "-i", folder_.string()});
        held_ = false;
    }
    bool held() const { return held_; }

private:
    fs::path folder_;
    bool held_ = false;
};

TEST_F(VersionJournalTest, ARenameThatFailsIsRolledBackAtOnce) {
    lay_out_live();
    lay_out_staged();
    const auto before = server_view(server);
    // The backup moves succeed; the first staged move cannot leave the staged server.
    ImmutableFolder stuck(staged);
    if (!stuck.held()) GTEST_SKIP() << "no chattr on this file system";
    // The error text and the restored tree both come from this one call. The five backups already
    // made are renamed back by the commit itself, without a call to the recovery.
    EXPECT_EQ(error_of(commit()),
              "Could not activate the version; the previous server was restored: " + os_error_text(EPERM));
    stuck.release();
    EXPECT_EQ(server_view(server), before);
    EXPECT_FALSE(fs::exists(journal()));
}

// Undoing runs from the last move to the first, so the staged items go back before the restore
// from the locked backup folder fails. The server is then half undone, and only the kept journal
// lets the second call continue from there.
TEST_F(VersionJournalTest, AnUndoThatFailsKeepsTheJournalForTheNextTry) {
    lay_out_live();
    lay_out_staged();
    const auto before = server_view(server);
    ASSERT_TRUE(killed_at(version_step::commit, "13", [&] { (void)commit(); }));
    fs::path backup;
    // The killed commit never returned the name of its backup, so the folder is found by its
    // prefix. The layout makes no other backup, so there is one match.
    for (const auto& entry : fs::directory_iterator(server))
        if (entry.path().filename().string().starts_with("version-backup-")) backup = entry.path();
    ImmutableFolder stuck(backup);
    if (!stuck.held()) GTEST_SKIP() << "no chattr on this file system";
    EXPECT_EQ(error_of(server::software::recover_version_transaction(server)),
              "Could not restore the previous server version: " + os_error_text(EPERM));
    EXPECT_TRUE(fs::exists(journal()));
    stuck.release();
    ASSERT_TRUE(server::software::recover_version_transaction(server));
    EXPECT_EQ(server_view(server), before);
}

TEST_F(VersionJournalTest, NoJournalAndAnEmptyJournal) {
    write("server.jar", "jar");
    const auto before = backup_tree_digest(server);
    EXPECT_TRUE(server::software::recover_version_transaction(server));
    EXPECT_EQ(backup_tree_digest(server), before);
    // A journal with no moves is valid: there is nothing to undo, and the recovery ends by
    // removing it.
    write_journal({});
    EXPECT_TRUE(server::software::recover_version_transaction(server));
    EXPECT_FALSE(fs::exists(journal()));
}

TEST_F(VersionJournalTest, JournalsThatCannotBeTrustedMoveNothing) {
    const std::string hex63(63, 'a');
    // An empty array padded with spaces is still valid JSON with no moves, so nothing but its size
    // can be the reason for refusing it.
    std::string over_limit = "[" + std::string(1048576, ' ') + "]";
    // One move more than the 64 that SixtyFourMovesAreUndone shows to be accepted.
    std::vector<Move> sixty_five(65, Move{"backup/a", "a"});
    const struct {
        std::string name;
        std::string journal;
        std::string text;
    } cases[] = {
        {"not an array", R"({"from":"a","to":"b"})", "Version recovery journal is invalid."},
        {"a move without to", R"([{"from":"a"}])", "Version recovery journal is invalid."},
        {"not JSON", "[", "Version recovery journal is invalid."},
        {"1 MiB and one byte", over_limit, "File exceeds its size limit."},
        {"65 moves", json::to_json_value(sixty_five).dump(), "Version recovery journal exceeds its limit."},
        {"63 hex digits", fmt::format(R"([{{"from":".ruvo-stage-{}/server/x","to":"x"}}])", hex63),
         "Invalid version staging path."},
        {"missing staging folder",
         fmt::format(R"([{{"from":".ruvo-stage-{}/server/x","to":"x"}}])", std::string(64, 'b')),
         "Version staging directory is missing or linked."},
        {"a path outside", R"([{"from":"server.jar","to":"../elsewhere"}])", "Invalid server file or folder name."},
        // The first move's check fails after the second's would pass: nothing is moved at all.
        {"a bad move first", R"([{"from":"../x","to":"b"},{"from":"plugins","to":"moved"}])",
         "Invalid server file or folder name."},
    };
    // For the last case: plugins is there and "moved" is not, so its second move has nothing to
    // undo and raises no objection of its own.
    write("plugins/p.jar", "plugin");
    for (const auto& c : cases) {
        // Written as raw text, because write_journal takes a list of moves and could not produce
        // the malformed cases. Each round replaces the journal of the one before.
        temp.write("servers/local/ruvo-version-transaction.json", c.journal);
        // The snapshot is taken with the journal in place, so a refused journal must itself stay
        // where it is.
        const auto before = backup_tree_digest(server);
        EXPECT_EQ(error_of(server::software::recover_version_transaction(server)), c.text) << c.name;
        EXPECT_EQ(backup_tree_digest(server), before) << c.name;
    }
}

// The folder name has the right form with 64 hex digits, so only the link can be at fault.
// Following it would rename files outside the server folder.
TEST_F(VersionJournalTest, ALinkedStagingFolderIsRefusedBeforeAnyRename) {
    const std::string linked = ".ruvo-stage-" + std::string(64, 'c');
    fs::create_directories(temp / "elsewhere/server");
    temp.write("elsewhere/server/x", "outside");
    fs::create_directory_symlink(temp / "elsewhere", server / linked);
    write("moved", "m");
    // The first move on its own could be undone, as "moved" exists and plugins does not. That it
    // stays put shows that one bad entry stops the whole journal.
    write_journal({{"plugins", "moved"}, {linked + "/server/x", "x"}});
    EXPECT_EQ(error_of(server::software::recover_version_transaction(server)),
              "Version staging directory is missing or linked.");
    EXPECT_TRUE(fs::exists(server / "moved"));
    EXPECT_TRUE(fs::exists(temp / "elsewhere/server/x"));
}

// The journal describes three moves: the first and third were done, while the second has a file at
// neither end. The undo returns "c-moved" to the staging folder, stops at the missing "b" and
// never reaches "a". The journal stays because "a" still has to be restored.
TEST_F(VersionJournalTest, UndoIsLastFirstAndStopsAtAMissingItem) {
    // Upper-case hex is a staging folder too.
    const std::string upper = ".ruvo-stage-" + std::string(64, 'D');
    // The staging folder must exist with its server folder inside: a journal that names a missing
    // one is refused before any rename, and "c" needs a place to return to.
    fs::create_directories(server / upper / "server");
    write("backup/a", "a");      // first move done
    write("c-moved", "c");       // third move done
    write_journal({{"a", "backup/a"}, {"b", "backup/b"}, {upper + "/server/c", "c-moved"}});
    EXPECT_EQ(error_of(server::software::recover_version_transaction(server)),
              "Version recovery is incomplete. Keep the version backup and staging folders before retrying.");
    EXPECT_TRUE(fs::exists(server / upper / "server/c")) << "the move after it was undone";
    EXPECT_TRUE(fs::exists(server / "backup/a")) << "the move before it was not";
    EXPECT_TRUE(fs::exists(journal()));
}

TEST_F(VersionJournalTest, SixtyFourMovesAreUndone) {
    std::vector<Move> moves;
    for (int i = 0; i < 64; ++i) {
        const std::string name = fmt::format("item{}", i);
        // The files are written at their destinations only, as if all 64 moves had been made.
        write("moved/" + name, name);
        moves.push_back({name, "moved/" + name});
    }
    write_journal(moves);
    ASSERT_TRUE(server::software::recover_version_transaction(server));
    // The last entry of the journal and so the first to be undone; the empty folder below shows
    // that the other 63 left it as well.
    EXPECT_EQ(TempDir::read(server / "item63"), "item63");
    EXPECT_TRUE(fs::is_empty(server / "moved"));
}

}  // namespace
}  // namespace ruvo::test
