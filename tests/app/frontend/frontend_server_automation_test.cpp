// The Server screen's Automation and Backups panels in headless Chromium against the real core
// on the headless shell (frontend/e2e/server_automation.mjs): plans saved and read back, a time
// refused, a backup listed and restored; a plans file that does not read beside the whole backup
// list, and the notice an interrupted restore left.

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "app/startup/running_launcher.hpp"
#include "server_scenarios.hpp"
#include "server/state/local_server_state.hpp"
#include "server/worlds/backup_archive.hpp"
#include "support/fake_server.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::test {
namespace frontend_server_automation_detail {

namespace fs = std::filesystem;

std::string missing_automation_row() {
    return server_scenarios::missing_row({"local_server_plans", "local_server_save_plans", "local_server_automation_status",
                                          "local_server_backup", "local_server_backups", "local_server_restore"});
}

std::string run_scenario(RunningLauncher& launcher, std::string step) {
    return server_scenarios::run_scenario(launcher, "server_automation.mjs", {std::move(step)});
}

TEST(FrontendServerAutomation, PlansAreSavedAndABackupIsTakenAndRestored) {
    if (const auto missing = missing_automation_row(); !missing.empty()) GTEST_SKIP() << missing << " has no body yet";
    if (!have_fake_server_jdk()) GTEST_SKIP() << "no Java 17 JDK";
    LauncherHome home;
    ScopedEndpoints offline{close_every_endpoint};
    ScopedEnv dist{"RUVO_E2E_DIST", RUVO_FRONTEND_DIST};

    RunningLauncher launcher;
    const fs::path server_dir = *launcher.app().app_data_dir() / "servers" / "local";
    lay_out_fake_server(server_dir, {});

    ASSERT_EQ(run_scenario(launcher, "plans"), "");
    EXPECT_TRUE(fs::exists(server_dir / "ruvo-plans.json"));
    for (const char* shot : {"server-automation-empty", "server-automation-refused", "server-automation-saved",
                             "server-automation-backup", "server-automation-restored"}) {
        EXPECT_TRUE(fs::exists(fs::path(RUVO_TEST_OUTPUT_DIR) / "frontend" / (std::string(shot) + ".png"))) << shot;
    }
}

// Two backups, then the plans file broken and a restore journal that cannot be trusted, both
// before the launcher starts and recovers.
TEST(FrontendServerAutomation, ABrokenPlansFileLeavesTheBackupsAndTheNoticeInReach) {
    if (const auto missing = missing_automation_row(); !missing.empty()) GTEST_SKIP() << missing << " has no body yet";
    if (!have_fake_server_jdk()) GTEST_SKIP() << "no Java 17 JDK";
    LauncherHome home;
    ScopedEndpoints offline{close_every_endpoint};
    ScopedEnv dist{"RUVO_E2E_DIST", RUVO_FRONTEND_DIST};
    fs::path server_dir;
    RunningLauncher launcher({"ruvo"}, [&](shell::App& app) {
        server_dir = *app.app_data_dir() / "servers" / "local";
        lay_out_fake_server(server_dir, {});
        server::LocalServerState state;
        for (const auto* label : {"Manual backup", "Scheduled backup"}) {
            if (!server::create_backup(state, server_dir, label)) return;
        }
        std::ofstream(server_dir / "ruvo-plans.json") << R"({"auto_share": tru)";
        std::ofstream(server_dir.parent_path() / "restore-local.json") << R"({"stage":)";
    });
    ASSERT_FALSE(server_dir.empty());

    ASSERT_EQ(run_scenario(launcher, "broken"), "");
    EXPECT_FALSE(fs::exists(server_dir.parent_path() / "restore-local.json")) << "the restore's own journal went";
    for (const char* shot : {"server-automation-broken", "server-automation-broken-backups", "server-automation-broken-restored"}) {
        EXPECT_TRUE(fs::exists(fs::path(RUVO_TEST_OUTPUT_DIR) / "frontend" / (std::string(shot) + ".png"))) << shot;
    }
}

}  // namespace frontend_server_automation_detail
}  // namespace ruvo::test
