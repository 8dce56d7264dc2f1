// Windows of outside pages on the headless backend: opened from any thread, refused for an app
// path (window_driver_test.cpp drives them).

#include <gtest/gtest.h>

#include "shell_harness.hpp"

namespace ruvo::test {
namespace {

TEST(HeadlessWebWindow, OpensFromAnyThreadButNotAtAnAppPath) {
    HeadlessHarness harness;
    core::AppHandle& app = harness.app();
    const auto opened = app.open_web_window({.label = "microsoft-login", .url = "https://login.example/authorize"});
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ((*opened)->label(), "microsoft-login");
    EXPECT_NE(app.find_window("microsoft-login"), nullptr);

    const auto not_a_page = app.open_web_window({.label = "other", .url = "index.html"});
    ASSERT_FALSE(not_a_page);
    EXPECT_EQ(not_a_page.error(), "not an http or https address: index.html");
    EXPECT_EQ(app.find_window("other"), nullptr);
}

}  // namespace
}  // namespace ruvo::test
