/*
 * Checks how permission names resolve into the tables that say which window may call which
 * command. The fixture resolves the program's own window permissions, and its tests count the
 * grants, group commands by the windows that hold them and read the opener's URL scope. The
 * remaining tests go a level lower: they look into the shell catalogues that feed
 * resolve_access_tables, and pass it small window lists of their own to see its errors and its
 * handling of denials.
 */
#include "config/permission_table.hpp"

#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "config/program_tables.hpp"

namespace ruvo::config {
namespace {

// GoogleTest builds a new fixture object for each TEST_F, so the tables are resolved afresh and no
// test sees another's changes.
class ProgramTables : public ::testing::Test {
protected:
    // The labels that hold `command`, in grant order.
    std::vector<std::string> holders(std::string_view command) const {
        // An unknown command and a command that no window holds both give an empty list. Calling
        // front() relies on a grant having at least one window pattern; the first test below
        // checks that there is exactly one.
        std::vector<std::string> labels;
        const auto entry = tables.allowed.find(command);
        if (entry == tables.allowed.end()) return labels;
        for (const auto& grant : entry->second) labels.push_back(grant.window_patterns.front().text());
        return labels;
    }

    AccessTables tables = test::program_access_tables();
};

TEST_F(ProgramTables, GrantTheWindowsTheirCommands) {
    EXPECT_EQ(tables.allowed.size(), 116u);
    std::size_t grants = 0;
    std::map<std::string, std::size_t> per_label;
    std::set<std::string> areas;
    for (const auto& [name, list] : tables.allowed) {
        // The next line skips seven characters on the strength of this prefix, so a name without
        // it must stop the test.
        ASSERT_TRUE(name.starts_with("plugin:")) << name;
        // Cuts out the text between the prefix and the bar. In "plugin:window|close" the bar is at
        // index 13, so 13 - 7 = 6 characters from index 7 give "window".
        areas.insert(name.substr(7, name.find('|') - 7));
        grants += list.size();
        for (const auto& grant : list) {
            EXPECT_FALSE(grant.scope_key);
            EXPECT_EQ(grant.window_patterns.size(), 1u);
            EXPECT_TRUE(grant.webview_patterns.empty());
            EXPECT_TRUE(std::holds_alternative<LocalGrant>(grant.context));
            ++per_label[grant.window_patterns.front().text()];
        }
    }
    // A grant carries one label, so the counts per label below must add up to this total: 115 + 92
    // + 97 = 304.
    EXPECT_EQ(grants, 304u);
    EXPECT_EQ(areas.size(), 15u);
    EXPECT_EQ(per_label["main"], 115u);
    EXPECT_EQ(per_label["microsoft-login"], 92u);
    EXPECT_EQ(per_label["server-overview"], 97u);
    EXPECT_TRUE(tables.denied.empty());
    EXPECT_TRUE(tables.command_scopes.empty());
    EXPECT_FALSE(tables.check_app_commands);
}

TEST_F(ProgramTables, KeepWindowOrderAndTheCommandsThatOnlySomeWindowsHold) {
    const std::vector<std::string> all = {"main", "microsoft-login", "server-overview"};
    const std::vector<std::string> main = {"main"};
    const std::vector<std::string> main_and_overview = {"main", "server-overview"};
    std::size_t everywhere = 0;
    // The comparison adds 1 for a match and 0 otherwise. Vectors compare in order, so a command
    // granted to the same three windows in another order would not count.
    for (const auto& [name, list] : tables.allowed) everywhere += holders(name) == all;
    EXPECT_EQ(everywhere, 92u);
    // The groups in this test cover the whole table: 92 commands held everywhere, these 19 for
    // main alone, 4 for main and server-overview, and 1 for server-overview alone make 116. Moving
    // a command between groups therefore also shifts the per-label counts in the previous test.
    for (const char* name :
         {"plugin:autostart|disable", "plugin:autostart|enable", "plugin:autostart|is_enabled",
          "plugin:deep-link|get_current", "plugin:dialog|message", "plugin:dialog|open", "plugin:dialog|save",
          "plugin:opener|open_url", "plugin:opener|reveal_item_in_dir", "plugin:process|exit",
          "plugin:process|restart", "plugin:updater|check", "plugin:updater|download",
          "plugin:updater|download_and_install", "plugin:updater|install", "plugin:webview|create_webview_window",
          "plugin:window|center", "plugin:window|create", "plugin:window|set_focus"}) {
        EXPECT_EQ(holders(name), main) << name;
    }
    for (const char* name : {"plugin:window|close", "plugin:window|minimize", "plugin:window|set_title",
                             "plugin:window|start_dragging"}) {
        EXPECT_EQ(holders(name), main_and_overview) << name;
    }
    EXPECT_EQ(holders("plugin:window|toggle_maximize"), std::vector<std::string>{"server-overview"});
    EXPECT_EQ(holders("plugin:app|version"), all);
    // Catalogued, but held by no window.
    EXPECT_TRUE(holders("plugin:opener|open_path").empty());
    EXPECT_TRUE(holders("plugin:window|set_fullscreen").empty());
    // Lookup takes the name as written: one without the plugin prefix and one with a capital in
    // its area both find nothing.
    EXPECT_TRUE(holders("get_settings").empty());
    EXPECT_TRUE(holders("plugin:Window|close").empty());
}

TEST_F(ProgramTables, GiveTheOpenerAreaItsUrlScope) {
    ASSERT_EQ(tables.area_scopes.size(), 1u);
    const auto& opener = tables.area_scopes.at("opener");
    ASSERT_EQ(opener.allow.size(), 4u);
    // The entries are compared by index, so their order in the scope matters as well as their
    // content.
    EXPECT_EQ(opener.allow[0], nlohmann::ordered_json({{"url", "mailto:*"}}));
    EXPECT_EQ(opener.allow[1], nlohmann::ordered_json({{"url", "tel:*"}}));
    EXPECT_EQ(opener.allow[2], nlohmann::ordered_json({{"url", "http://*"}}));
    EXPECT_EQ(opener.allow[3], nlohmann::ordered_json({{"url", "https://*"}}));
    EXPECT_TRUE(opener.deny.empty());
}

TEST(ShellCatalogues, HoldSixteenAreasWithAllowAndDenyForEachCommand) {
    const auto catalogues = shell_permission_catalogues();
    EXPECT_EQ(catalogues.size(), 16u);
    EXPECT_EQ(catalogues.begin()->first, "autostart");
    // The core catalogue offers no permissions of its own, just sets; its default set has nine
    // members.
    EXPECT_TRUE(catalogues.at("core").permissions.empty());
    EXPECT_EQ(catalogues.at("core").sets.at("default").size(), 9u);
    const auto& dialog = catalogues.at("dialog").permissions;
    // A permission's name need not be its command's name: allow-ask and deny-confirm both act on
    // message, and the hyphen in allow-set-title becomes an underscore in set_title.
    EXPECT_EQ(dialog.at("allow-ask").allow_commands, std::vector<std::string>{"message"});
    EXPECT_EQ(dialog.at("deny-confirm").deny_commands, std::vector<std::string>{"message"});
    const auto& window = catalogues.at("core:window").permissions;
    EXPECT_EQ(window.at("allow-set-title").allow_commands, std::vector<std::string>{"set_title"});
    EXPECT_EQ(window.at("deny-set-title").deny_commands, std::vector<std::string>{"set_title"});
    // This permission exists but allows no command. What it brings is the URL scope, as the last
    // test in this file shows.
    EXPECT_TRUE(catalogues.at("opener").permissions.at("allow-default-urls").allow_commands.empty());
    // The "core:" prefix is dropped to get the area used in command names such as
    // "plugin:window|close"; a name without that prefix, hyphen included, comes back unchanged.
    EXPECT_EQ(area_of_catalogue("core:window"), "window");
    EXPECT_EQ(area_of_catalogue("deep-link"), "deep-link");
}

TEST(ResolveAccessTables, FailsOnAnUnknownPermissionOrABadLabel) {
    const auto catalogues = shell_permission_catalogues();
    // Three ways to fail follow: a known area with an unknown permission, an unknown area, and a
    // known permission given to a label that is not accepted. The first also fixes the error text,
    // which quotes the full permission name.
    const std::vector<WindowPermissions> unknown = {{"main", {"core:window:allow-fly"}}};
    auto refused = resolve_access_tables(catalogues, unknown);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "unknown permission `core:window:allow-fly`");
    EXPECT_FALSE(resolve_access_tables(catalogues, std::vector<WindowPermissions>{{"main", {"nowhere:default"}}}));
    EXPECT_FALSE(resolve_access_tables(catalogues, std::vector<WindowPermissions>{{"ma***in", {"core:default"}}}));
}

TEST(ResolveAccessTables, PutsDeniedCommandsInTheDeniedTable) {
    const std::vector<WindowPermissions> windows = {{"tool", {"core:window:deny-close", "opener:allow-default-urls"}}};
    auto tables = resolve_access_tables(shell_permission_catalogues(), windows);
    ASSERT_TRUE(tables) << tables.error();
    // One permission denies and the other carries a scope alone, so nothing may appear as allowed,
    // while the scope must still arrive with its four entries.
    EXPECT_TRUE(tables->allowed.empty());
    ASSERT_TRUE(tables->denied.contains("plugin:window|close"));
    EXPECT_EQ(tables->area_scopes.at("opener").allow.size(), 4u);
}

}  // namespace
}  // namespace ruvo::config
