// Minimising a window through the handle commands get: the page then sees its window minimised.

#include <gtest/gtest.h>

#include "page_client.hpp"

namespace ruvo::test {
namespace {

TEST(WindowMinimize, TheHandleMinimisesAndRestoresTheHeadlessWindow) {
    HeadlessHarness harness({.grants = {{"main", "plugin:window|is_minimized"}}});
    const auto page = PageClient::open(harness);
    core::AppHandle& app = harness.app();
    const auto main = app.find_window("main");
    ASSERT_TRUE(main);
    // The page's call is routed on the main thread after the operation posted before it.
    const auto is_minimized = [&] { return page.call("plugin:window|is_minimized").body; };
    EXPECT_EQ(is_minimized(), "false");
    ASSERT_TRUE(main->minimize());
    EXPECT_EQ(is_minimized(), "true");
    ASSERT_TRUE(main->unminimize());
    EXPECT_EQ(is_minimized(), "false");
}

}  // namespace
}  // namespace ruvo::test
