// The application handle's way into the default browser: only web addresses reach the desktop.

#include <mutex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shell_harness.hpp"

namespace ruvo::test {
namespace {

using ::testing::ElementsAre;

// The launcher stands in for the desktop and records what it is handed, so a refused address must
// show twice: as an error that names it, and as an absence from the record.
TEST(ShellOpenUrl, OnlyHttpAndHttpsAddressesReachTheLauncher) {
    std::mutex mutex;
    std::vector<std::string> handed;
    HarnessOptions options;
    options.url_launcher = [&](std::string_view url) -> Result<void> {
        std::lock_guard lock(mutex);
        handed.emplace_back(url);
        if (url.find("refused") != std::string_view::npos) return fail("xdg-open failed");
        return {};
    };
    // Declared after the mutex and the list, so it is destroyed first and joins its thread while
    // the launcher's captures still exist.
    HeadlessHarness harness(std::move(options));

    for (const auto* url : {"https://discord.test/oauth2/authorize?x=1", "HTTP://127.0.0.1:5/a"}) {
        EXPECT_TRUE(harness.app().open_url(url)) << url;
    }
    for (const auto* url : {"file:///etc/passwd", "javascript:alert(1)", "httpsx://a", "http:/a", "mailto:a@b", "", "https"}) {
        const auto refused = harness.app().open_url(url);
        ASSERT_FALSE(refused) << url;
        EXPECT_EQ(refused.error(), std::string("Not allowed to open url ") + url);
    }
    const auto failed = harness.app().open_url("https://refused.test/");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "xdg-open failed");

    // The refused.test address is recorded too, because the launcher appends before it fails.
    std::lock_guard lock(mutex);
    EXPECT_THAT(handed, ElementsAre("https://discord.test/oauth2/authorize?x=1", "HTTP://127.0.0.1:5/a",
                                    "https://refused.test/"));
}

}  // namespace
}  // namespace ruvo::test
