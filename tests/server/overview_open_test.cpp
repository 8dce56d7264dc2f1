/*
 * Opens the server overview through a recording app handle, so the windows asked for and the calls
 * made on them can be counted. The opening is given only the app and the focus flag, so the
 * fixture first puts both states into the app and a server configuration under its home folder.
 * Each opening runs on the runtime, and the tests then compare its result with the recorded
 * counts.
 */
#include "server/state/overview_open.hpp"

#include <gtest/gtest.h>

#include "server/config/server_config.hpp"
#include "server/state/local_server_state.hpp"
#include "server/state/overview_state.hpp"
#include "support/recording_app_handle.hpp"
#include "support/result_text.hpp"
#include "support/runtime_task.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::server {
namespace {

class OverviewOpen : public ::testing::Test {
protected:
    void SetUp() override {
        app->states().manage(overview);
        app->states().manage(server);
        ASSERT_TRUE(write_server_config(home / "servers" / "local",
                                        ServerConfig{.id = "s-0123456789abcdef", .name = "Test", .version = "1.20.1",
                                                     .memory_mb = 1024, .java_major = 17,
                                                     .jar_sha1 = std::string(40, 'a'), .port = 25566}));
    }
    Result<void> open(bool focus = true) { return test::run_on_runtime(open_server_overview(app, focus)); }
    std::shared_ptr<test::RecordingWindow> window() {
        // The cast passes a missing window on as null, so a test asserts the pointer before its
        // first use.
        return std::dynamic_pointer_cast<test::RecordingWindow>(app->find_window("server-overview"));
    }

    // The order of these members matters: the app is built from this folder's path, and the main
    // window is opened from the app.
    test::TempDir home;
    std::shared_ptr<test::RecordingAppHandle> app = std::make_shared<test::RecordingAppHandle>(home.path());
    std::shared_ptr<test::RecordingWindow> main = app->open_window("main");
    std::shared_ptr<OverviewState> overview = std::make_shared<OverviewState>();
    std::shared_ptr<LocalServerState> server = std::make_shared<LocalServerState>();
};

TEST_F(OverviewOpen, ASecondOpenBringsTheFirstWindowForward) {
    ASSERT_TRUE(open());
    EXPECT_EQ(app->app_window_requests().at(0).title, "Test \u00b7 RUVO Server");
    ASSERT_TRUE(window());
    (void)window()->minimize();
    ASSERT_TRUE(open());
    // Still one request, so the second opening reused the window. Its shown and focused counts
    // reach 2 because the first opening already counted once.
    EXPECT_EQ(app->app_window_requests().size(), 1u);
    EXPECT_EQ(window()->unminimized.load(), 1);
    EXPECT_EQ(window()->shown.load(), 2);
    EXPECT_EQ(window()->focused.load(), 2);
    // The automation's opening shows it without taking the focus.
    ASSERT_TRUE(open(false));
    EXPECT_EQ(window()->unminimized.load(), 2);
    EXPECT_EQ(window()->focused.load(), 2);
}

TEST_F(OverviewOpen, OpeningsAtOnceMakeOneWindow) {
    std::vector<std::future<Result<void>>> openings;
    // All four are started before the first result is awaited, so they can overlap.
    for (int i = 0; i < 4; ++i) openings.push_back(test::start_on_runtime(open_server_overview(app, true)));
    for (auto& opening : openings) EXPECT_TRUE(opening.get());
    EXPECT_EQ(app->app_window_requests().size(), 1u);
}

TEST_F(OverviewOpen, OpensNothingWithoutAConfigurationOrWhileClosing) {
    std::filesystem::remove(home / "servers" / "local" / "ruvo-server.json");
    EXPECT_EQ(test::error_of(open()), "Server configuration is missing.");
    server->closing->store(true);
    // The configuration is still missing here, so this answer also proves that closing is reported
    // first.
    EXPECT_EQ(test::error_of(open()), "RUVO is closing.");
    EXPECT_TRUE(app->app_window_requests().empty());
}

}  // namespace
}  // namespace ruvo::server
