// The launcher for real on the desktop backend: its GTK/WebKitGTK main window under Xvfb loads
// the embedded page, which reads the settings through the custom scheme; a screenshot is kept.

#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "running_launcher.hpp"
#include "support/virtual_display.hpp"

namespace ruvo::test {
namespace {

const std::filesystem::path screenshot = std::filesystem::path(RUVO_TEST_OUTPUT_DIR) / "desktop-launcher.png";

TEST(DesktopLauncher, MainWindowShowsThePageThatReadTheSettings) {
    std::filesystem::create_directories(screenshot.parent_path());
    std::filesystem::remove(screenshot);
    const auto run = run_disabled_tests_in_virtual_display("DISABLED_DesktopLauncherChild.*");
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(passed_one_test(run)) << run.output;
    EXPECT_TRUE(std::filesystem::exists(screenshot));
}

// Runs only inside the virtual display that the test above starts.
TEST(DISABLED_DesktopLauncherChild, OpenReadSettingsScreenshotExit) {
    LauncherHome home;
    std::thread driver;
    const int code = app::run({.argv = {"ruvo"},
                               .backend = shell::BackendKind::desktop,
                               .on_built = [&](shell::App& app) {
                                   auto read = std::make_shared<std::atomic<int>>(-1);
                                   app.listen("page-ready", [read](const std::string& payload) {
                                       *read = std::stoi(payload);
                                   });
                                   driver = std::thread([&app, read] {
                                       for (int i = 0; i < 900 && *read < 0; ++i) {
                                           std::this_thread::sleep_for(std::chrono::milliseconds(100));
                                       }
                                       std::this_thread::sleep_for(std::chrono::milliseconds(700));  // painted
                                       const auto shot = run_tool({"import", "-window", "root", screenshot.string()});
                                       if (shot.exit_code != 0) std::fprintf(stderr, "screenshot failed: %s\n", shot.output.c_str());
                                       EXPECT_GT(*read, 0) << "the page read no settings";
                                       app.request_exit(0);
                                   });
                               }});
    driver.join();
    EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace ruvo::test
