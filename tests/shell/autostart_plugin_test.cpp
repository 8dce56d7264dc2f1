// The autostart plugin and the launcher's own setting write one and the same entry, so the page
// and the setting never see two different answers (nor does the session start two launchers).

#include <gtest/gtest.h>

#include "page_client.hpp"
#include "shell/plugins.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::test {
namespace {

TEST(AutostartPlugin, EnablesChecksAndDisablesTheLaunchersOwnEntry) {
    TempDir config;
    ScopedEnv env("XDG_CONFIG_HOME", config.path().c_str());
    HarnessOptions options{.grants = {{"main", "plugin:autostart|enable"},
                                      {"main", "plugin:autostart|disable"},
                                      {"main", "plugin:autostart|is_enabled"}}};
    options.customize = [](shell::AppBuilder& builder) { builder.plugin(shell::autostart()); };
    HeadlessHarness harness(options);
    const auto page = PageClient::open(harness);
    const auto entry = config / "autostart/ruvo.desktop";

    EXPECT_EQ(page.call("plugin:autostart|is_enabled").body, "false");
    EXPECT_EQ(page.call("plugin:autostart|enable").status, 200);
    EXPECT_TRUE(std::filesystem::is_regular_file(entry));
    EXPECT_EQ(names_in(config / "autostart"), std::vector<std::string>{"ruvo.desktop"});
    EXPECT_EQ(page.call("plugin:autostart|is_enabled").body, "true");
    EXPECT_EQ(page.call("plugin:autostart|disable").status, 200);
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_EQ(page.call("plugin:autostart|is_enabled").body, "false");
}

}  // namespace
}  // namespace ruvo::test
