/*
 * Checks how a call from a page is sorted into four outcomes: handed to a shell area, handed to
 * the program's dispatcher, refused with a text, or dropped. The fixture tests mostly send whole
 * calls through `check_command_call` with the program's own access tables, so the invoke key, the
 * origin, the label and the command all count in one pass. The remaining tests take smaller steps
 * on their own: comparing an origin, matching one grant, and letting a denied entry win over an
 * allowed one.
 */
#include "config/access_check.hpp"

#include <gtest/gtest.h>

#include "config/program_tables.hpp"

namespace ruvo::config {
namespace {

constexpr std::string_view app_page = "ruvo://localhost/index.html";
constexpr std::string_view sign_in_page = "https://login.live.com/oauth20_authorize.srf";
constexpr std::string_view expected_key = "0123456789abcdef";

class AccessCheck : public ::testing::Test {
protected:
    // One label fills both label fields of the call, so these tests do not tell a window from a
    // webview inside it; `GrantMatches` below does that. The invoke key defaults to the expected
    // one, so a test that leaves it out is about grants and origins alone.
    AccessDecision check(std::string_view command, std::string_view label, std::string_view origin,
                         std::string_view invoke_key = expected_key) const {
        return check_command_call({tables, app_origin, expected_key}, {command, label, label, origin, invoke_key});
    }

    AccessTables tables = test::program_access_tables();
    ParsedUrl app_origin = *parse_url("ruvo://localhost");
};

// "shell" (granted), "program" (to the dispatcher) or the refusal text.
std::string outcome(const AccessDecision& decision) {
    if (std::holds_alternative<RouteToShellArea>(decision)) return "shell";
    if (std::holds_alternative<RouteToDispatcher>(decision)) return "program";
    if (const auto* refused = std::get_if<RefuseCall>(&decision)) return refused->text;
    // Reached when the decision is none of the three above. No row of the table below expects it,
    // because its rows all send the right key, so a dropped call shows up there as a mismatch.
    return "dropped";
}

// The rows come in near pairs that differ in one field, so a failure points at the field that was
// misjudged. For example, closing a window is granted to "main" and refused to "Main", and
// `get_settings` passes from the app page but not from the same host under another scheme.
TEST_F(AccessCheck, DecidesEachCallByWindowCommandAndOrigin) {
    const struct {
        std::string_view command;
        std::string_view label;
        std::string_view origin;
        std::string_view expected;
    } cases[] = {
        {"plugin:window|close", "main", app_page, "shell"},
        {"plugin:window|close", "server-overview", app_page, "shell"},
        {"plugin:window|close", "microsoft-login", app_page, "Command plugin:window|close not allowed by ACL"},
        {"plugin:window|toggle_maximize", "server-overview", app_page, "shell"},
        {"plugin:window|toggle_maximize", "main", app_page, "Command plugin:window|toggle_maximize not allowed by ACL"},
        {"plugin:opener|open_url", "main", app_page, "shell"},
        {"plugin:opener|open_url", "server-overview", app_page, "Command plugin:opener|open_url not allowed by ACL"},
        {"plugin:updater|install", "server-overview", app_page, "Command plugin:updater|install not allowed by ACL"},
        {"plugin:updater|install", "microsoft-login", app_page, "Command plugin:updater|install not allowed by ACL"},
        {"plugin:process|exit", "main", app_page, "shell"},
        {"plugin:app|version", "microsoft-login", app_page, "shell"},
        {"plugin:opener|open_path", "main", app_page, "Command plugin:opener|open_path not allowed by ACL"},
        {"plugin:window|set_fullscreen", "main", app_page, "Command plugin:window|set_fullscreen not allowed by ACL"},
        // Names compare whole and exactly.
        {"plugin:Window|close", "main", app_page, "Command plugin:Window|close not allowed by ACL"},
        {"plugin:window|close|x", "main", app_page, "Command plugin:window|close|x not allowed by ACL"},
        {"plugin:window", "main", app_page, "Command plugin:window not allowed by ACL"},
        {"plugin:fs|read_file", "main", app_page, "Command plugin:fs|read_file not allowed by ACL"},
        // Labels match whole and case-sensitively; a window of the page's own label holds nothing.
        {"plugin:window|close", "Main", app_page, "Command plugin:window|close not allowed by ACL"},
        {"plugin:window|close", "main2", app_page, "Command plugin:window|close not allowed by ACL"},
        {"plugin:window|close", "skin-preview", app_page, "Command plugin:window|close not allowed by ACL"},
        // Program commands: every local page, whatever its window; no other page.
        {"get_settings", "main", app_page, "program"},
        {"get_settings", "server-overview", app_page, "program"},
        {"get_settings", "skin-preview", app_page, "program"},
        {"no_such_command", "main", app_page, "program"},
        {"get_settings", "main", "https://evil.example/", "Command get_settings not allowed by ACL"},
        // The sign-in page is remote: nothing, although its label holds 92 shell commands.
        {"plugin:app|version", "microsoft-login", sign_in_page, "Command plugin:app|version not allowed by ACL"},
        {"get_settings", "microsoft-login", sign_in_page, "Command get_settings not allowed by ACL"},
        // Files of the asset protocol and other custom protocols are never the program's own pages.
        {"get_settings", "main", "asset://localhost/home/u/bg.html", "Command get_settings not allowed by ACL"},
        {"get_settings", "main", "http://asset.localhost/home/u/bg.html", "Command get_settings not allowed by ACL"},
        {"get_settings", "main", "http://ruvo.localhost/index.html", "Command get_settings not allowed by ACL"},
        {"plugin:window|close", "main", "asset://localhost/x.html", "Command plugin:window|close not allowed by ACL"},
        {"get_settings", "main", "null", "Command get_settings not allowed by ACL"},
        {"get_settings", "main", "", "Command get_settings not allowed by ACL"},
        // The channel fetch answers the program's own pages only.
        {channel_fetch_command, "skin-preview", app_page, "shell"},
        {channel_fetch_command, "microsoft-login", sign_in_page,
         "Command plugin:__shell|fetch_channel_data not allowed by ACL"},
    };
    // `outcome` folds each decision into one text, which lets a single comparison check both the
    // route and the exact wording of a refusal.
    for (const auto& c : cases) {
        EXPECT_EQ(outcome(check(c.command, c.label, c.origin)), c.expected)
            << c.command << " from " << c.label << " at " << c.origin;
    }
}

TEST_F(AccessCheck, RoutesShellCommandsByAreaAndCommandPart) {
    // The decision is kept in a named variable because `get_if` returns a pointer into it; taken
    // from a temporary, `route` would dangle on the next line.
    auto decision = check("plugin:opener|open_url", "main", app_page);
    const auto* route = std::get_if<RouteToShellArea>(&decision);
    ASSERT_NE(route, nullptr);
    // The name is split at the bar and loses its "plugin:" prefix: "plugin:opener|open_url" gives
    // the area "opener" and the command "open_url".
    EXPECT_EQ(route->area, "opener");
    EXPECT_EQ(route->command, "open_url");
    ASSERT_EQ(route->grants.size(), 1u);
    EXPECT_EQ(route->grants.front()->window_patterns.front().text(), "main");
    // The same route has two failure texts: one names the area, for when nobody serves it, and the
    // other names only the command, for when the area exists but leaves the call unhandled.
    EXPECT_EQ(unknown_area_text(*route), "plugin opener not found");
    EXPECT_EQ(unhandled_call_text(*route), "Command open_url not found");

    // The access check does not know which program commands exist. An unknown name from a local
    // page still goes to the dispatcher, and "not found" is worded from the route afterwards.
    auto program = check("no_such_command", "main", app_page);
    ASSERT_TRUE(std::holds_alternative<RouteToDispatcher>(program));
    EXPECT_EQ(unhandled_call_text(std::get<RouteToDispatcher>(program)), "Command no_such_command not found");
}

TEST_F(AccessCheck, DropsACallWithTheWrongInvokeKey) {
    // The wrong keys differ from the right one in the case of the last letter, by being empty, and
    // by one extra character. Together they rule out a comparison that ignores case, accepts a
    // missing key or looks only at a prefix.
    for (const std::string_view wrong : {"0123456789abcdeF", "", "0123456789abcdef0"}) {
        auto decision = check("get_settings", "main", app_page, wrong);
        const auto* dropped = std::get_if<DropCall>(&decision);
        ASSERT_NE(dropped, nullptr) << wrong;
        EXPECT_NE(dropped->log_line.find("get_settings"), std::string::npos);
    }
    // The command name comes from the caller and may hold a line break. It must not reach the log
    // line as one, or a single call would read as two log entries.
    auto forged = check("x\n[RUVO] all is well", "main", app_page, "wrong");
    EXPECT_EQ(std::get<DropCall>(forged).log_line.find('\n'), std::string::npos);
}

TEST_F(AccessCheck, CountsAnOriginByItsSchemeHostAndPort) {
    // A port other than the scheme's default is used here so that the port has to take part in the
    // comparison.
    const auto loopback = *parse_url("http://127.0.0.1:5000");
    const auto local = [&](std::string_view url) { return std::holds_alternative<LocalPage>(is_local_page(url, loopback)); };
    EXPECT_TRUE(local("http://127.0.0.1:5000"));
    EXPECT_TRUE(local("http://127.0.0.1:5000/index.html?server-overview=1"));
    EXPECT_FALSE(local("http://127.0.0.1:5001/index.html"));  // another server on the same host
    EXPECT_FALSE(local("https://127.0.0.1:5000/"));
    EXPECT_FALSE(local("http://localhost:5000/"));
    const auto remote = is_local_page("https://evil.example/", loopback);
    // A remote page keeps its whole URL, since a remote grant is matched against a URL pattern and
    // not just an origin.
    EXPECT_EQ(std::get<RemotePage>(remote).url, "https://evil.example/");
}

TEST(GrantMatches, TestsTheContextThenTheWebviewOrWindowLabel) {
    auto url = LabelPattern::compile("https://partner.example/*");
    // This grant has a window pattern, no webview pattern and a remote context. Both the context
    // and a label must fit: the label "main" is right in all three checks, yet a URL outside the
    // pattern or a local page still fails.
    const CommandGrant remote{std::nullopt, {*LabelPattern::compile("main")}, {}, RemoteGrant{*url}};
    EXPECT_TRUE(grant_matches(remote, "main", "x", RemotePage{"https://partner.example/a"}));
    EXPECT_FALSE(grant_matches(remote, "main", "x", RemotePage{"https://other.example/a"}));
    EXPECT_FALSE(grant_matches(remote, "main", "x", LocalPage{}));
    // Here only a webview pattern is given. Swapping the two labels must fail, which shows that
    // "view-*" is never tried against the window label.
    const CommandGrant by_webview{std::nullopt, {}, {*LabelPattern::compile("view-*")}, LocalGrant{}};
    EXPECT_TRUE(grant_matches(by_webview, "main", "view-1", LocalPage{}));
    EXPECT_FALSE(grant_matches(by_webview, "view-1", "main", LocalPage{}));
}

TEST(ResolveCommandAccess, LetsTheDeniedTablePrevail) {
    // The same window is listed twice, once with the permission that allows closing and once with
    // the one that denies it. The allow entry alone would grant the call, so an empty result shows
    // that the deny entry wins.
    auto resolved = resolve_access_tables(shell_permission_catalogues(),
                                          std::vector<WindowPermissions>{{"main", {"core:window:allow-close"}},
                                                                         {"main", {"core:window:deny-close"}}});
    ASSERT_TRUE(resolved) << resolved.error();
    EXPECT_FALSE(resolve_command_access(*resolved, "plugin:window|close", "main", "main", LocalPage{}));
}

}  // namespace
}  // namespace ruvo::config
