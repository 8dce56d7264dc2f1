/*
 * Checks the arithmetic that places the overview window and the choice of the monitor it goes to.
 * A placement is in physical pixels: 640 × 700 times the scale, cut to the work area less a
 * margin, then centred. The minimum size is derived from that placement, so the tables check the
 * two together. The monitor choice works on screen positions alone and answers with an index into
 * the list it was given.
 */
#include "server/state/overview_placement.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ruvo::server {
namespace {

// Bounds and work area are the same here, so these cases cannot tell which of the two is used.
core::MonitorInfo monitor_at(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height, double scale) {
    return {.name = "test", .bounds = {x, y, width, height}, .work_area = {x, y, width, height}, .scale = scale};
}

TEST(OverviewPlacement, FitsTheWindowToTheWorkArea) {
    struct Case {
        std::string what;
        core::MonitorInfo monitor;
        OverviewPlacement placement;
        OverviewMinimum minimum;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The margins take 72 from the width and 96 from the height at scale 1. "Tiny" gives 400 - 72
    // = 328 by 400 - 96 = 304 at (36, 48), and the minimum drops to that size. A 50 × 60 area
    // would go negative, so each side stops at 1. A scale of 0 or NaN sizes the window as scale 1
    // does, but is handed back unchanged.
    const std::vector<Case> cases{
        {"full HD", monitor_at(0, 0, 1920, 1040, 1), {640, 170, 640, 700, 1}, {420, 360}},
        {"scaled", monitor_at(0, 0, 2880, 1560, 1.5), {960, 255, 960, 1050, 1.5}, {420, 360}},
        {"small", monitor_at(0, 0, 800, 600, 1), {80, 48, 640, 504, 1}, {420, 360}},
        {"tiny", monitor_at(0, 0, 400, 400, 1), {36, 48, 328, 304, 1}, {328, 304}},
        {"offset work area", monitor_at(1920, -200, 800, 600, 1), {2000, -152, 640, 504, 1}, {420, 360}},
        {"narrower than the margin", monitor_at(0, 0, 50, 60, 1), {24, 29, 1, 1, 1}, {1, 1}},
        {"scale 0", monitor_at(0, 0, 1920, 1040, 0), {640, 170, 640, 700, 0}, {420, 360}},
        {"no scale", monitor_at(0, 0, 1920, 1040, nan), {640, 170, 640, 700, nan}, {420, 360}},
        {"Xvfb", monitor_at(0, 0, 1280, 800, 1), {320, 50, 640, 700, 1}, {420, 360}},
    };
    for (const auto& c : cases) {
        const auto placement = overview_placement(c.monitor);
        ASSERT_TRUE(placement) << c.what;
        EXPECT_EQ(placement->x, c.placement.x) << c.what;
        EXPECT_EQ(placement->y, c.placement.y) << c.what;
        EXPECT_EQ(placement->width, c.placement.width) << c.what;
        EXPECT_EQ(placement->height, c.placement.height) << c.what;
        // NaN is unequal to itself, so an equality check would fail even on the right answer.
        if (std::isnan(c.placement.scale)) {
            EXPECT_TRUE(std::isnan(placement->scale)) << c.what;
        } else {
            EXPECT_EQ(placement->scale, c.placement.scale) << c.what;
        }
        EXPECT_EQ(overview_minimum_size(placement), c.minimum) << c.what;
    }
    EXPECT_FALSE(overview_placement(std::nullopt));
    EXPECT_EQ(overview_minimum_size(std::nullopt), (OverviewMinimum{420, 360}));
}

TEST(OverviewPlacement, RoundsHalvesAwayFromZeroAndKeepsXWithinRange) {
    const auto half = overview_placement(monitor_at(0, 0, 4000, 4000, 1.25));  // 800 × 875
    ASSERT_TRUE(half);
    EXPECT_EQ(half->width, 800u);
    EXPECT_EQ(half->height, 875u);
    // 700 × 1.0007143 is just over 700.5, so the height becomes 701, where cutting off the
    // fraction would give 700.
    const auto odd = overview_placement(monitor_at(0, 0, 4000, 4000, 1.0007143));  // 640.457 × 700.5
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->height, 701u);
    // Centring adds (4000 - 640) / 2 = 1680 to an x only 10 below the largest 32-bit value, so the
    // sum must be clamped instead of wrapping round.
    const auto far = overview_placement(monitor_at(std::numeric_limits<std::int32_t>::max() - 10, 0, 4000, 4000, 1));
    ASSERT_TRUE(far);
    EXPECT_EQ(far->x, std::numeric_limits<std::int32_t>::max());
}

TEST(PickOverviewMonitor, PrefersAMonitorBesideTheMainWindow) {
    using P = ScreenPosition;
    struct Case {
        std::string what;
        std::vector<P> available;
        std::optional<P> primary;
        std::optional<P> current;
        std::optional<std::size_t> picked;
    };
    const P left{0, 0};
    const P right{1920, 0};
    const P third{3840, 0};
    // A main window on a listed monitor other than the primary keeps the overview there. Otherwise
    // the first monitor that is not the primary wins, or, with no primary known, the first that
    // the main window is not on. If that leaves none, index 0 is used. Monitors are compared by
    // position, so both entries at `left` count as the primary and index 2 is picked.
    const std::vector<Case> cases{
        {"none", {}, left, left, std::nullopt},
        {"main on the primary", {left, right}, left, left, 1},
        {"main on the secondary", {left, right, third}, left, third, 2},
        {"main on a monitor not listed", {left, right}, left, P{5, 5}, 1},
        {"only the primary", {left}, left, left, 0},
        {"no primary", {left, right}, std::nullopt, right, 0},
        {"no primary, main on the first", {left, right}, std::nullopt, left, 1},
        {"no primary, one monitor", {left}, std::nullopt, left, 0},
        {"nothing known", {right, left}, std::nullopt, std::nullopt, 0},
        {"primary known, current not", {left, right}, left, std::nullopt, 1},
        {"same position twice", {left, left, right}, left, left, 2},
    };
    for (const auto& c : cases) EXPECT_EQ(pick_overview_monitor(c.available, c.primary, c.current), c.picked) << c.what;
}

}  // namespace
}  // namespace ruvo::server
