// The server overview as a real GTK window under Xvfb: placed on the one 1280 × 800 screen,
// titled after the server, and never opened twice.

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "server/config/server_config.hpp"
#include "server/state/local_server_state.hpp"
#include "server/state/overview_open.hpp"
#include "server/state/overview_state.hpp"
#include "shell/app.hpp"
#include "support/runtime_task.hpp"
#include "support/temp_dir.hpp"
#include "support/virtual_display.hpp"
#include "support/wait_until.hpp"

namespace ruvo::server {
namespace {

// The child test is registered as disabled, so an ordinary run passes over it; this test starts it
// by name inside the virtual display and judges the outcome.
TEST(OverviewDesktop, OpensOneRealWindowCentredOnTheScreen) {
    const auto run = test::run_disabled_tests_in_virtual_display("DISABLED_OverviewDesktopChild.*");
    EXPECT_EQ(run.exit_code, 0) << run.output;
    // A filter that matches nothing can also end with exit code 0, so the output is checked for
    // one passed test as well.
    EXPECT_TRUE(test::passed_one_test(run)) << run.output;
}

// Main thread: how many toplevel windows carry this title.
int windows_titled(const char* title) {
    int count = 0;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next) {
        if (g_strcmp0(gtk_window_get_title(GTK_WINDOW(item->data)), title) == 0) ++count;
    }
    // GTK hands over the list nodes but not the windows in them, so just the list is freed.
    g_list_free(windows);
    return count;
}

shell::AssetResponse plain_page(const shell::AssetRequest& request) {
    return {200,
            {{"Content-Type", "text/html"}, {"Access-Control-Allow-Origin", request.origin}},
            "<!doctype html><title>page</title><p>overview</p>"};
}

// Runs only inside the virtual display that the test above starts.
TEST(DISABLED_OverviewDesktopChild, PlacesAndReusesTheWindow) {
    test::TempDir home;
    ASSERT_TRUE(write_server_config(home / "servers" / "local",
                                    ServerConfig{.id = "s-0123456789abcdef", .name = "Test", .version = "1.20.1",
                                                 .memory_mb = 1024, .java_major = 17, .jar_sha1 = std::string(40, 'a'),
                                                 .port = 25566}));
    shell::ShellConfig config;
    config.version = "0.19.3";
    config.backend = shell::BackendKind::desktop;
    config.app_data_dir = home.path();
    config.windows = {shell::WindowOptions{.label = "main", .title = "RUVO", .url = "index.html", .width = 900,
                                           .height = 560, .decorations = false}};
    config.access_check = [](const shell::AccessRequest&) { return shell::AccessDecision::refuse("no commands here"); };
    config.command_sink = [](shell::CommandCall) { return false; };
    config.asset_source = plain_page;
    shell::AppBuilder builder(std::move(config));
    builder.manage(std::make_shared<OverviewState>());
    builder.manage(std::make_shared<LocalServerState>());
    auto app = builder.build();
    ASSERT_TRUE(app) << app.error();
    // The empty deleter leaves ownership with app: this handle borrows it, and being declared
    // later it is destroyed first.
    const std::shared_ptr<core::AppHandle> handle(app->get(), [](core::AppHandle*) {});
    std::optional<core::ScreenRect> placed;
    int titled = -1;
    // run() keeps the main thread until an exit is requested, so the blocking waits need a thread
    // of their own.
    std::thread driver([&] {
        EXPECT_TRUE(test::wait_until([&] { return (*app)->window("main")->state().value_or(shell::WindowState{}).visible; }));
        EXPECT_TRUE(test::run_on_runtime(open_server_overview(handle, true)));
        auto overview = std::dynamic_pointer_cast<shell::Window>((*app)->find_window("server-overview"));
        EXPECT_TRUE(overview);
        // The driver uses EXPECT and skips a missing window instead of returning early: without
        // its request_exit at the end, run() would go on and the test would hang.
        if (overview) {
            EXPECT_TRUE(test::wait_until([&] {
                placed = overview->physical_bounds().value_or(std::nullopt);
                // Centred means (1280 - 640) / 2 = 320 from the left and (800 - 700) / 2 = 50 from
                // the top. The last bounds read stay in placed, so a timeout still reports where
                // the window was.
                return placed == core::ScreenRect{320, 50, 640, 700};
            }));
        }
        EXPECT_TRUE(test::run_on_runtime(open_server_overview(handle, false)));
        // GTK is read on the main thread; get() below holds the driver until the count is there,
        // which also keeps the captured promise alive.
        std::promise<int> count;
        (*app)->run_on_main_thread([&] { count.set_value(windows_titled("Test \u00b7 RUVO Server")); });
        titled = count.get_future().get();
        (*app)->request_exit(0);
    });
    const int code = (*app)->run();
    // placed and titled are written by the driver without a lock, so they are read after the join.
    driver.join();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(placed, (core::ScreenRect{320, 50, 640, 700}));
    EXPECT_EQ(titled, 1);
}

}  // namespace
}  // namespace ruvo::server
