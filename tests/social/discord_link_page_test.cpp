// The page the browser lands on after Discord: structure, classes and escaping.

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "social/discord_link_page.hpp"
#include "support/scoped_endpoints.hpp"

namespace ruvo::social {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The order matters: if "<" were replaced before "&", its "&lt;" would turn into "&amp;lt;". The
// second case shows that text which looks escaped already is treated as plain text. Apostrophes
// and letters outside ASCII stay as they are.
TEST(DiscordLinkPage, EscapingReplacesTheAmpersandFirstAndLeavesOtherCharacters) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<&\"", "&lt;&amp;&quot;"},
        {"&lt;", "&amp;lt;"},
        {"a > b 'c'", "a &gt; b 'c'"},
        {"Grüße", "Grüße"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(html_escape(text), expected) << text;
}

TEST(DiscordLinkPage, AnOkPageHasTheHintAndAnErrorPageHasNone) {
    // Fixes both base addresses for the whole test, so the icon and font links can be compared in
    // full whatever the real endpoints are.
    test::ScopedEndpoints endpoints{[](auto& record) {
        record.maker_site = "https://maker.test";
        record.fonts = "https://fonts.test";
    }};
    const auto ok = render_discord_oauth_page(true, "Discord authorized", "Return to RUVO to finish linking.");
    EXPECT_TRUE(ok.starts_with("<!DOCTYPE html>\n<html lang=\"en\">"));
    EXPECT_THAT(ok, HasSubstr("<title>Discord authorized</title>"));
    EXPECT_THAT(ok, HasSubstr("<body class=\"ok\">"));
    EXPECT_THAT(ok, HasSubstr("<h1>Discord authorized</h1>"));
    EXPECT_THAT(ok, HasSubstr("<p class=\"detail\">Return to RUVO to finish linking.</p>"));
    EXPECT_THAT(ok, HasSubstr("<p class=\"hint\">You can close this tab and return to RUVO.</p>"));
    EXPECT_THAT(ok, HasSubstr("<div class=\"bg-fx\" aria-hidden=\"true\">"));
    EXPECT_THAT(ok, HasSubstr("content=\"width=device-width, initial-scale=1\""));
    EXPECT_THAT(ok, HasSubstr("content=\"#05070c\""));
    EXPECT_THAT(ok, HasSubstr("href=\"https://maker.test/icon.svg\""));
    EXPECT_THAT(ok, HasSubstr("src=\"https://maker.test/icon-96.png\" width=\"46\" height=\"46\""));
    EXPECT_THAT(ok, HasSubstr("https://fonts.test/css2?family=Archivo+Black"));
    EXPECT_THAT(ok, HasSubstr("prefers-reduced-motion"));

    const auto failed = render_discord_oauth_page(false, "Discord link failed", "  \n ");
    EXPECT_THAT(failed, HasSubstr("<body class=\"err\">"));
    EXPECT_THAT(failed, Not(HasSubstr("class=\"hint\"")));
    // The search is for the whole opening tag, because the bare word "detail" may also stand in
    // the page's styles.
    EXPECT_THAT(failed, Not(HasSubstr("<p class=\"detail\">"))) << "a blank detail leaves the paragraph out";
}

// The detail is trimmed first and escaped after. A second pass would turn the title's "&lt;" into
// "&amp;lt;", which the last check looks for; the title is tested in both places it is printed.
TEST(DiscordLinkPage, TitleAndDetailAreEscapedOnce) {
    const auto page = render_discord_oauth_page(false, "<t>", " <&\" ");
    EXPECT_THAT(page, HasSubstr("<title>&lt;t&gt;</title>"));
    EXPECT_THAT(page, HasSubstr("<h1>&lt;t&gt;</h1>"));
    EXPECT_THAT(page, HasSubstr("<p class=\"detail\">&lt;&amp;&quot;</p>"));
    EXPECT_THAT(page, Not(HasSubstr("&amp;lt;")));
}

}  // namespace
}  // namespace ruvo::social
