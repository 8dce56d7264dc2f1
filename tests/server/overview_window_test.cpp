/*
 * Creates the overview window against a recording app and checks what was requested, where the
 * window was put and whether it was shown. Creation takes its monitors from the main window, asks
 * for a hidden window, places it, and shows it only if the closing check still passes. The
 * fixture's check reads a flag that a test can flip half-way. Bringing an existing window forward
 * is tested separately, without any creation.
 */
#include "server/state/overview_window.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/recording_app_handle.hpp"
#include "support/result_text.hpp"

namespace ruvo::server {
namespace {

// The work area is 40 shorter than the bounds, so centring in the wrong one shows: for a height of
// 1440, y would be 370 instead of 350.
core::MonitorInfo screen(std::int32_t x, std::uint32_t width, std::uint32_t height, double scale = 1) {
    return {.name = "screen", .bounds = {x, 0, width, height}, .work_area = {x, 0, width, height - 40}, .scale = scale};
}

class OverviewWindow : public ::testing::Test {
protected:
    Result<void> create(bool focus = true) { return create_overview_window(app, "Test", focus, open); }

    test::RecordingAppHandle app;
    std::shared_ptr<test::RecordingWindow> main = app.open_window("main");
    bool closing = false;
    // The flag is read at each call, not when the lambda is made, so a change during creation is
    // seen.
    ClosingCheck open = [this]() -> Result<void> {
        if (closing) return fail("RUVO is closing.");
        return {};
    };
};

TEST_F(OverviewWindow, OpensHiddenOnTheOtherMonitorThenShowsIt) {
    const auto left = screen(0, 1920, 1080);
    const auto right = screen(1920, 2560, 1440);
    // The arguments are the main window's own monitor, the list of monitors and the primary, in
    // that order.
    main->set_monitors(left, {left, right}, left);
    ASSERT_TRUE(create());
    const auto requests = app.app_window_requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& settings = requests[0];
    EXPECT_EQ(settings.label, "server-overview");
    EXPECT_EQ(settings.url, "overview.html");
    EXPECT_EQ(settings.title, "Test \u00b7 RUVO Server");
    EXPECT_EQ(settings.width, 640);
    EXPECT_EQ(settings.height, 700);
    EXPECT_EQ(settings.min_width, 420);
    EXPECT_EQ(settings.min_height, 360);
    EXPECT_FALSE(settings.decorations);
    // Requested hidden, so that the window is not seen at the system's place before it is moved.
    EXPECT_FALSE(settings.visible);
    const auto window = std::dynamic_pointer_cast<test::RecordingWindow>(app.find_window("server-overview"));
    ASSERT_TRUE(window);
    // Centred in the right monitor's work area (2560 × 1400 at x 1920).
    EXPECT_EQ(window->physical_place(), (core::ScreenRect{1920 + 960, 350, 640, 700}));
    EXPECT_EQ(window->shown.load(), 1);
    EXPECT_EQ(window->focused.load(), 1);
}

TEST_F(OverviewWindow, StaysOnTheSecondaryWhereTheMainWindowIs) {
    const auto left = screen(0, 1920, 1080);
    const auto right = screen(1920, 1920, 1080);
    main->set_monitors(right, {left, right}, left);
    ASSERT_TRUE(create(false));
    const auto window = std::dynamic_pointer_cast<test::RecordingWindow>(app.find_window("server-overview"));
    // (1920 - 640) / 2 = 640 from the right monitor's edge; on the left monitor x would be 640
    // alone.
    EXPECT_EQ(window->physical_place()->x, 1920 + 640);
    EXPECT_EQ(window->focused.load(), 0);
    // The focus flag has to reach the request too, since leaving out the later focus call would
    // not stop a window that takes the focus on creation.
    EXPECT_FALSE(app.app_window_requests()[0].focus);
}

TEST_F(OverviewWindow, WithoutMonitorsKeepsTheSystemsPlace) {
    // The main window was given no monitors, so there is no placement: the window is never moved,
    // yet it is still shown and keeps the default minimum.
    ASSERT_TRUE(create());
    const auto window = std::dynamic_pointer_cast<test::RecordingWindow>(app.find_window("server-overview"));
    EXPECT_EQ(window->physical_place(), std::nullopt);
    EXPECT_EQ(window->shown.load(), 1);
    EXPECT_EQ(app.app_window_requests()[0].min_width, 420);
}

TEST_F(OverviewWindow, ATinyWorkAreaLowersTheMinimum) {
    // The list is empty, so the main window's own monitor has to serve. The minimum becomes 400 -
    // 72 = 328 by 400 - 96 = 304.
    main->set_monitors(core::MonitorInfo{.bounds = {0, 0, 400, 400}, .work_area = {0, 0, 400, 400}, .scale = 1}, {},
                       std::nullopt);
    ASSERT_TRUE(create());
    const auto settings = app.app_window_requests()[0];
    EXPECT_EQ(settings.min_width, 328);
    EXPECT_EQ(settings.min_height, 304);
}

TEST_F(OverviewWindow, ClosesTheNewWindowWhenAShutdownBeganBeforeItShowed) {
    // The flag flips once the window exists, so only a check made after the opening can catch it.
    // The window must then be closed without having been shown.
    app.on_app_window_opened([this](test::RecordingWindow&) { closing = true; });
    EXPECT_EQ(test::error_of(create()), "RUVO is closing.");
    const auto window = std::dynamic_pointer_cast<test::RecordingWindow>(app.find_window("server-overview"));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->shown.load(), 0);
    EXPECT_EQ(window->closed.load(), 1);
}

TEST_F(OverviewWindow, NeedsTheMainWindow) {
    // This app has no window labelled "main", and the refusal must come before anything is
    // requested.
    test::RecordingAppHandle bare;
    EXPECT_EQ(test::error_of(create_overview_window(bare, "Test", true, open)), "The RUVO main window is unavailable.");
    EXPECT_TRUE(bare.app_window_requests().empty());
}

TEST_F(OverviewWindow, BringsAnOpenWindowForwardWithoutMovingIt) {
    auto window = app.open_window("server-overview");
    ASSERT_TRUE(bring_overview_forward(*window, false));
    EXPECT_EQ(window->unminimized.load(), 1);
    EXPECT_EQ(window->shown.load(), 1);
    EXPECT_EQ(window->focused.load(), 0);
    ASSERT_TRUE(bring_overview_forward(*window, true));
    EXPECT_EQ(window->focused.load(), 1);
    EXPECT_EQ(window->physical_place(), std::nullopt);
}

}  // namespace
}  // namespace ruvo::server
