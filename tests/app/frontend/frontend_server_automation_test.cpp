// The Server screen's Automation and Backups panels in headless Chromium against the real core
// on the headless shell (frontend/e2e/server_automation.mjs): plans saved and read back, a time
// refused, a backup listed and restored.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "app/startup/running_launcher.hpp"
#include "commands/body_lookup.hpp"
#include "support/fake_server.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::test {
namespace frontend_server_automation_detail {

namespace fs = std::filesystem;

TEST(FrontendServerAutomation, PlansAreSavedAndABackupIsTakenAndRestored) {
    for (const auto* name : {"local_server_plans", "local_server_save_plans", "local_server_automation_status",
                             "local_server_backup", "local_server_backups", "local_server_restore"}) {
        if (!commands::has_bound_body(name)) GTEST_SKIP() << name << " has no body yet";
    }
    if (!have_fake_server_jdk()) GTEST_SKIP() << "no Java 17 JDK";
    LauncherHome home;
    ScopedEndpoints offline{close_every_endpoint};
    ScopedEnv dist{"RUVO_E2E_DIST", RUVO_FRONTEND_DIST};

    RunningLauncher launcher;
    const fs::path server_dir = *launcher.app().app_data_dir() / "servers" / "local";
    lay_out_fake_server(server_dir, {});

    const auto run = run_tool({"node", (fs::path(RUVO_FRONTEND_DIR) / "e2e" / "server_automation.mjs").string(),
                               launcher.address(), (fs::path(RUVO_TEST_OUTPUT_DIR) / "frontend").string()},
                              RUVO_FRONTEND_DIR);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(fs::exists(server_dir / "ruvo-plans.json"));
    for (const char* shot : {"server-automation-empty", "server-automation-refused", "server-automation-saved",
                             "server-automation-backup", "server-automation-restored"}) {
        EXPECT_TRUE(fs::exists(fs::path(RUVO_TEST_OUTPUT_DIR) / "frontend" / (std::string(shot) + ".png"))) << shot;
    }
}

}  // namespace frontend_server_automation_detail
}  // namespace ruvo::test
