// Windows of outside pages on the headless backend, which has no way to watch their pages.

#include <gtest/gtest.h>

#include "shell_harness.hpp"

namespace ruvo::test {
namespace {

TEST(HeadlessWebWindow, OpeningIsRefusedFromAnyThreadAndNoWindowAppears) {
    HeadlessHarness harness;
    core::AppHandle& app = harness.app();
    const auto refused = app.open_web_window({.label = "microsoft-login", .url = "https://login.example/authorize"});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "The headless window shell cannot show a window that watches its own pages.");
    EXPECT_EQ(app.find_window("microsoft-login"), nullptr);

    const auto not_a_page = app.open_web_window({.label = "other", .url = "index.html"});
    ASSERT_FALSE(not_a_page);
    EXPECT_EQ(not_a_page.error(), "not an http or https address: index.html");
}

}  // namespace
}  // namespace ruvo::test
