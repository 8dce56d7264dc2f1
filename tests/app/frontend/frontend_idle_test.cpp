// The launcher's own page settles when its window loses focus (frontend/e2e/idle.mjs) and keeps
// nothing of the screens it left (heap.mjs): in headless Chromium against the real launcher on the
// headless shell in a test home.

#include <filesystem>
#include <iostream>

#include <gtest/gtest.h>

#include "app/startup/running_launcher.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::test {
namespace {

namespace fs = std::filesystem;

TEST(FrontendIdle, TheUnfocusedPageRunsNoFrameTimerOrAnimation) {
    LauncherHome home;
    ScopedEndpoints offline{close_every_endpoint};
    ScopedEnv dist{"RUVO_E2E_DIST", RUVO_FRONTEND_DIST};
    RunningLauncher launcher;
    const auto run = run_tool({"node", (fs::path(RUVO_FRONTEND_DIR) / "e2e" / "idle.mjs").string(), launcher.address(),
                               (fs::path(RUVO_TEST_OUTPUT_DIR) / "frontend").string()},
                              RUVO_FRONTEND_DIR);
    EXPECT_EQ(run.exit_code, 0) << run.output;
}

TEST(FrontendIdle, ScreensOpenedAgainLeaveNoListenersNodesOrHeapBehind) {
    LauncherHome home;
    ScopedEndpoints offline{close_every_endpoint};
    ScopedEnv dist{"RUVO_E2E_DIST", RUVO_FRONTEND_DIST};
    RunningLauncher launcher;
    const auto run = run_tool({"node", (fs::path(RUVO_FRONTEND_DIR) / "e2e" / "heap.mjs").string(), launcher.address(),
                               (fs::path(RUVO_TEST_OUTPUT_DIR) / "frontend").string()},
                              RUVO_FRONTEND_DIR);
    EXPECT_EQ(run.exit_code, 0) << run.output;
    std::cout << run.output;
}

}  // namespace
}  // namespace ruvo::test
