#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "hosting/sharing/setup_import.hpp"
#include "hosting/sharing/sharing_session.hpp"
#include "scripted_relay_agent.hpp"
#include "sharing_fixture.hpp"
#include "support/wait_until.hpp"

namespace ruvo::hosting::testing {
namespace {

namespace fs = std::filesystem;

class SetupImport : public SharingFixture {
public:
    SetupImport() { set_relay_agent(agent); }
    ~SetupImport() override {
        stop_public_sharing(*hosting);
        set_relay_agent(nullptr);
    }

    fs::path source_file(const SharingProfile& profile) {
        const auto path = temp.path() / "chosen.json";
        std::ofstream(path) << json::write_record_pretty(profile);
        return path;
    }
    std::string import_error(const fs::path& source) {
        auto imported = local_hosting_import(*app, *hosting, *server, source.string());
        return imported ? "(imported)" : imported.error();
    }
    void start_sharing() {
        set_running();
        ASSERT_TRUE(local_hosting_start(app, *hosting, *server));
        ASSERT_TRUE(test::wait_until([&] { return agent->waiting() == 1; }));
        agent->open(agent->registrations() - 1);
        ASSERT_TRUE(test::wait_until([&] { return local_hosting_status(*app, *hosting).phase == "online"; }));
    }
    fs::path backup_file() const { return setup_file().parent_path() / "manual-backup.json"; }

    std::shared_ptr<ScriptedRelayAgent> agent = std::make_shared<ScriptedRelayAgent>();
};

TEST_F(SetupImport, AnImportReplacesTheStoredSetupWithoutABackup) {
    store_setup(managed_setup(host_2));
    hosting->phase = "error";
    hosting->message = "old failure";
    auto imported = local_hosting_import(*app, *hosting, *server, source_file(manual_setup()).string());
    ASSERT_TRUE(imported) << imported.error();
    EXPECT_EQ(imported->phase, "offline");
    EXPECT_EQ(imported->message, std::nullopt);
    EXPECT_EQ(imported->host, host_1);
    EXPECT_EQ(read_file(setup_file()), read_file(temp.path() / "chosen.json"));
    EXPECT_FALSE(fs::exists(backup_file()));
}

TEST_F(SetupImport, AnImportIsRefusedBeforeAnythingIsWritten) {
    std::string large(16385, ' ');
    std::ofstream(temp.path() / "large.json") << large;
    EXPECT_EQ(import_error(temp.path() / "large.json"), "File exceeds its size limit.");
    auto other = manual_setup();
    other.server_id = "other";
    EXPECT_EQ(import_error(source_file(other)), "This sharing setup belongs to a different server.");
    server->closing->store(true);
    EXPECT_EQ(import_error(source_file(manual_setup())), "RUVO is closing.");
    EXPECT_FALSE(fs::exists(setup_file()));
}

TEST_F(SetupImport, AnImportWhileSharingIsRefusedAndLeavesTheFileAlone) {
    store_setup(manual_setup());
    const std::string before = read_file(setup_file());
    start_sharing();
    EXPECT_EQ(import_error(source_file(manual_setup(host_2))), "Stop sharing before importing a different setup.");
    EXPECT_EQ(read_file(setup_file()), before);
    EXPECT_TRUE(is_sharing_active(*hosting));
}

TEST_F(SetupImport, TheSameHostAndTokenAgainChangeNothing) {
    store_setup(managed_setup());
    const auto written_at = fs::last_write_time(setup_file());
    const std::string before = read_file(setup_file());
    start_sharing();
    // A fresh protection of the same token: other bytes, the same credential.
    ASSERT_TRUE(apply_managed_setup(*app, *hosting, managed_setup()));
    EXPECT_EQ(read_file(setup_file()), before);
    EXPECT_EQ(fs::last_write_time(setup_file()), written_at);
    EXPECT_TRUE(is_sharing_active(*hosting));
    EXPECT_EQ(local_hosting_status(*app, *hosting).phase, "online");
}

TEST_F(SetupImport, ANewHostStopsSharingAndTheFirstManagedSetupKeepsTheManualOne) {
    store_setup(manual_setup());
    const std::string manual = read_file(setup_file());
    start_sharing();
    ASSERT_TRUE(apply_managed_setup(*app, *hosting, managed_setup(host_2)));
    EXPECT_FALSE(is_sharing_active(*hosting));
    EXPECT_EQ(local_hosting_status(*app, *hosting).phase, "offline");
    EXPECT_EQ(local_hosting_status(*app, *hosting).host, host_2);
    EXPECT_EQ(read_file(backup_file()), manual);

    ASSERT_TRUE(apply_managed_setup(*app, *hosting, managed_setup(host_1, token_2)));
    EXPECT_EQ(read_file(backup_file()), manual);
    EXPECT_EQ(read_sharing_profile(read_file(setup_file()))->host, host_1);
}

TEST_F(SetupImport, TheBackupCopiesAManualFileOfAnySize) {
    store_setup(manual_setup());
    std::ofstream(setup_file(), std::ios::app) << std::string(20 * 1024, ' ');
    const std::string manual = read_file(setup_file());
    ASSERT_GT(manual.size(), 16u * 1024u);
    const auto applied = apply_managed_setup(*app, *hosting, managed_setup(host_2));
    ASSERT_TRUE(applied) << applied.error();
    EXPECT_EQ(read_file(backup_file()), manual);
    EXPECT_EQ(read_sharing_profile(read_file(setup_file()))->host, host_2);
}

// Here the backup cannot be made: the setup's place holds a folder since sharing started.
TEST_F(SetupImport, AManagedSetupThatCannotBeStoredLeavesSharingRunning) {
    store_setup(manual_setup());
    start_sharing();
    fs::remove(setup_file());
    fs::create_directory(setup_file());
    EXPECT_EQ(apply_managed_setup(*app, *hosting, managed_setup(host_2)).error(), "The previous sharing setup could not be backed up.");
    EXPECT_TRUE(is_sharing_active(*hosting));
    EXPECT_EQ(local_hosting_status(*app, *hosting).phase, "online");
}

TEST_F(SetupImport, AManagedSetupMustPassTheChecksOfAnImportedFile) {
    auto other_relay = managed_setup();
    other_relay.url = "wss://relay.play.ruvohost.example/tunnelx";
    EXPECT_EQ(apply_managed_setup(*app, *hosting, other_relay).error(),
              "The sharing setup uses an unexpected relay endpoint.");
    EXPECT_FALSE(fs::exists(setup_file()));
}

// A crash while the manual setup is backed up must leave either no backup or a whole one, so
// that a later managed save still keeps the manual setup. The child is killed by the kernel in
// the middle of its first write (a file size limit far below the setup's size).
TEST_F(SetupImport, AKilledBackupNeverLeavesATornCopy) {
    store_setup(manual_setup());
    const std::string manual_bytes = read_file(setup_file());
    ASSERT_GT(manual_bytes.size(), 64u);
    const auto managed = managed_setup(host_2);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit limit{64, 64};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        (void)apply_managed_setup(*app, *hosting, managed);
        _exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child's write was not cut short";
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(read_file(setup_file()), manual_bytes);
    if (fs::exists(backup_file())) {
        EXPECT_EQ(read_file(backup_file()), manual_bytes);
    }

    ASSERT_TRUE(apply_managed_setup(*app, *hosting, managed_setup(host_1, token_2)));
    EXPECT_EQ(read_file(backup_file()), manual_bytes);
}

}  // namespace
}  // namespace ruvo::hosting::testing
