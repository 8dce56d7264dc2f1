// The page scenarios' shared browser (frontend/e2e/browser_server.mjs): a scenario opens its page
// in it, and the browser ends when it is stopped, when its file is removed and when a new run
// starts another in its place, so that no run leaves a browser behind.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/startup/running_launcher.hpp"
#include "core/read_file.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::test {
namespace {

namespace fs = std::filesystem;

class SharedPageBrowser : public ::testing::Test {
protected:
    TempDir temp;
    fs::path file = temp / "browser.json";

    ToolRun server(const char* step) {
        return run_tool({"node", (fs::path(RUVO_FRONTEND_DIR) / "e2e" / "browser_server.mjs").string(), step, file.string()},
                        RUVO_FRONTEND_DIR);
    }
    pid_t server_pid() {
        const auto text = core::read_file_bytes(file);
        if (!text) return 0;
        return nlohmann::json::parse(*text).at("pid").get<pid_t>();
    }
    // A zombie counts as ended: the server was detached, and its new parent may reap it late.
    static bool ended(pid_t pid) {
        const auto stat = core::read_file_bytes(fs::path("/proc") / std::to_string(pid) / "stat");
        if (!stat) return true;
        const auto close = stat->rfind(')');
        return close == std::string::npos || stat->substr(close + 2, 1) == "Z";
    }

    void TearDown() override { server("stop"); }
};

TEST_F(SharedPageBrowser, AScenarioOpensItsPageInTheSharedBrowserOrInItsOwn) {
    LauncherHome home;
    ScopedEndpoints offline{close_every_endpoint};
    ScopedEnv dist{"RUVO_E2E_DIST", RUVO_FRONTEND_DIST};
    ASSERT_EQ(server("start").exit_code, 0);
    const pid_t pid = server_pid();
    ASSERT_GT(pid, 0);

    const auto scenario = [&](const char* browser_file, const char* expect_shared) {
        ScopedEnv named{"RUVO_E2E_BROWSER_FILE", browser_file};
        ScopedEnv expected{"RUVO_E2E_EXPECT_SHARED", expect_shared};
        RunningLauncher launcher;
        return run_tool({"node", (fs::path(RUVO_FRONTEND_DIR) / "e2e" / "shared_browser.mjs").string(),
                         launcher.address(), (fs::path(RUVO_TEST_OUTPUT_DIR) / "frontend").string()},
                        RUVO_FRONTEND_DIR);
    };
    const auto in_shared = scenario(file.c_str(), "1");
    EXPECT_EQ(in_shared.exit_code, 0) << in_shared.output;
    // The scenario's end closed its page, not the browser the next scenario needs.
    EXPECT_FALSE(ended(pid));
    const auto without = scenario(nullptr, "0");
    EXPECT_EQ(without.exit_code, 0) << without.output;
    const auto missing = scenario((temp / "none.json").c_str(), "0");
    EXPECT_EQ(missing.exit_code, 0) << missing.output;
}

TEST_F(SharedPageBrowser, NoWayOfEndingARunLeavesTheBrowserRunning) {
    ASSERT_EQ(server("start").exit_code, 0);
    const pid_t stopped = server_pid();
    ASSERT_EQ(server("stop").exit_code, 0);
    EXPECT_TRUE(ended(stopped));
    EXPECT_FALSE(fs::exists(file));

    ASSERT_EQ(server("start").exit_code, 0);
    const pid_t removed = server_pid();
    fs::remove(file);
    EXPECT_TRUE(wait_until([&] { return ended(removed); })) << "a removed file ends its browser";

    ASSERT_EQ(server("start").exit_code, 0);
    const pid_t replaced = server_pid();
    ASSERT_EQ(server("start").exit_code, 0);
    EXPECT_TRUE(ended(replaced)) << "a new run's browser takes the place of one a cut-off run left";
    EXPECT_NE(server_pid(), replaced);
    EXPECT_FALSE(ended(server_pid()));
}

}  // namespace
}  // namespace ruvo::test
