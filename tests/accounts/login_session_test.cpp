// What the sign-in window's handlers make of Microsoft's redirect and of the window going.

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "accounts/login_session.hpp"
#include "accounts/oauth_state.hpp"
#include "support/recording_app_handle.hpp"

namespace ruvo::test {
namespace login_redirect_cases {

using accounts::LoginOutcome;

constexpr std::string_view redirect = "https://login.live.com/oauth20_desktop.srf";

struct RedirectRow {
    std::string address;
    std::optional<LoginOutcome> outcome;  // nothing: not the redirect, the page loads
};

// Turns an outcome into text so that a failed comparison prints something readable. "(loads)"
// keeps an address that is not the redirect apart from a pending outcome.
std::string describe_outcome(const std::optional<LoginOutcome>& outcome) {
    if (!outcome) return "(loads)";
    if (const auto* code = std::get_if<LoginOutcome::Code>(&*outcome)) return "Code(" + code->code + ")";
    if (const auto* failed = std::get_if<LoginOutcome::Failed>(&*outcome)) return "Failed(" + failed->message + ")";
    return "Pending";
}

// Both parts become strings first because a string_view has no `+` here.
std::string at_redirect(std::string_view tail) { return std::string(redirect) + std::string(tail); }

TEST(LoginRedirect, QueryTable) {
    // Whichever of code and error comes first decides, while a description counts on either side
    // of the error. Values are percent-decoded but "+" stays: "a+b%2Bc%" gives "a+b+c%", with the
    // unfinished escape left as it was. Decoded bytes must be valid UTF-8: in "%C3%28" the first
    // byte opens a two-byte sequence that 0x28 cannot continue. The address is matched with regard
    // to case, so "LOGIN" is just another page, and a fragment does not count as a query.
    const std::vector<RedirectRow> rows = {
        {at_redirect("?code=ab%41"), LoginOutcome::Code{"abA"}},
        {at_redirect("?code=A&error=x"), LoginOutcome::Code{"A"}},
        {at_redirect("?error=x&code=A"), LoginOutcome::Failed{"Microsoft login denied: x"}},
        {at_redirect("?error=access_denied"), LoginOutcome::Failed{"Microsoft login denied: access_denied"}},
        {at_redirect("?error_description=User%20cancelled&error=access_denied"),
         LoginOutcome::Failed{"Microsoft login denied: User cancelled"}},
        {at_redirect("?error=e&error_description=a+b%2Bc%"), LoginOutcome::Failed{"Microsoft login denied: a+b+c%"}},
        // Only a pair with "=" is a description; the error's value stands in otherwise.
        {at_redirect("?error_description&error=e"), LoginOutcome::Failed{"Microsoft login denied: e"}},
        {at_redirect("?code"), LoginOutcome::Code{""}},
        {at_redirect("?code=x%zz%4"), LoginOutcome::Code{"x%zz%4"}},
        // The key is compared as sent, never decoded.
        {at_redirect("?%63ode=x"), LoginOutcome::Failed{"No authorization code received from Microsoft"}},
        {at_redirect("?state=1&lc=1033"), LoginOutcome::Failed{"No authorization code received from Microsoft"}},
        {at_redirect("?"), LoginOutcome::Failed{"No authorization code received from Microsoft"}},
        // The query ends at a second "?".
        {at_redirect("?lc=1?code=late"), LoginOutcome::Failed{"No authorization code received from Microsoft"}},
        {at_redirect("?code=first?x"), LoginOutcome::Code{"first"}},
        {at_redirect("#code=x"), LoginOutcome::Failed{"Missing query in Microsoft redirect"}},
        {at_redirect(""), LoginOutcome::Failed{"Missing query in Microsoft redirect"}},
        {at_redirect("?code=%FF"), LoginOutcome::Failed{"invalid utf-8 sequence of 1 bytes from index 0"}},
        {at_redirect("?error=%C3%28"), LoginOutcome::Failed{"invalid utf-8 sequence of 1 bytes from index 0"}},
        {at_redirect("?code=%C3%A9t%C3%A9"), LoginOutcome::Code{"\xC3\xA9t\xC3\xA9"}},
        {"https://login.live.com/oauth20_authorize.srf?code=x", std::nullopt},
        {"https://LOGIN.live.com/oauth20_desktop.srf?code=x", std::nullopt},
        {"https://login.live.com/oauth20_desktop.sr", std::nullopt},
        {"about:blank", std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(describe_outcome(accounts::login_outcome_of_redirect(row.address)), describe_outcome(row.outcome))
            << row.address;
    }
}

// Wires a window to the session the way a sign-in needs it: navigation goes to
// `on_login_redirect`, window events go to `on_login_window_closed`, and both write to the same
// session.
TEST(LoginRedirect, RedirectIsCancelledRecordedAndClosesTheWindow) {
    RecordingAppHandle app;
    int closed_events = 0;
    accounts::LoginSession session;
    ASSERT_TRUE(app.open_web_window({.label = "microsoft-login",
                                     .url = "https://login.live.com/oauth20_authorize.srf",
                                     .on_event = [&](core::WindowEventKind event) {
                                         ++closed_events;
                                         accounts::on_login_window_closed(session, event);
                                     }}));
    // Taken while the window is open, because a lookup finds nothing after it closes and the
    // counters are read then.
    const auto window = app.web_window("microsoft-login");

    // True lets the page load. Microsoft's pages before the redirect must pass through without
    // touching the outcome or the window.
    EXPECT_TRUE(accounts::on_login_redirect(session, app, "https://login.live.com/ppsecure/post.srf?x=1"));
    EXPECT_EQ(session.outcome(), LoginOutcome{LoginOutcome::Pending{}});
    EXPECT_EQ(window->closed, 0);

    // False stops the navigation. Closing the window from here triggers the closed handler twice,
    // and since the session is no longer pending, neither event turns the code into a failure.
    EXPECT_FALSE(accounts::on_login_redirect(session, app, at_redirect("?code=ab%41")));
    EXPECT_EQ(window->closed, 1);  // a close request, not a destroy
    EXPECT_EQ(window->destroyed, 0);
    EXPECT_EQ(closed_events, 2);   // close requested, then gone: the code stays
    EXPECT_EQ(session.outcome(), LoginOutcome{LoginOutcome::Code{"abA"}});
    EXPECT_EQ(app.find_window("microsoft-login"), nullptr);
}

// No window is open here, so recording the outcome does not depend on finding one. Unlike the
// closed handler, a redirect also overwrites an outcome that is already settled: the failure gives
// way to code "y".
TEST(LoginRedirect, ALaterRedirectReplacesTheOutcome) {
    RecordingAppHandle app;
    accounts::LoginSession session;
    EXPECT_FALSE(accounts::on_login_redirect(session, app, at_redirect("?error=x")));
    EXPECT_FALSE(accounts::on_login_redirect(session, app, at_redirect("?code=y")));
    EXPECT_EQ(session.outcome(), LoginOutcome{LoginOutcome::Code{"y"}});
}

// Covers both event kinds, one on each session. A closing window is a failure only while no
// outcome has arrived; otherwise the normal close after a redirect would lose the code.
TEST(LoginWindowClosed, OnlyAPendingAttemptFails) {
    accounts::LoginSession session;
    accounts::on_login_window_closed(session, core::WindowEventKind::destroyed);
    EXPECT_EQ(session.outcome(), LoginOutcome{LoginOutcome::Failed{"Sign-in window was closed"}});

    accounts::LoginSession with_code;
    with_code.set_outcome(LoginOutcome::Code{"c"});
    accounts::on_login_window_closed(with_code, core::WindowEventKind::close_requested);
    EXPECT_EQ(with_code.outcome(), LoginOutcome{LoginOutcome::Code{"c"}});
}

// The slot holds one attempt and compares by identity, so work that finishes late for `older`
// cannot remove `newer`. A null argument does not match while a session is current. The return
// value tells whether the slot was emptied.
TEST(OAuthStateSlot, ClearIfCurrentLeavesANewerAttempt) {
    accounts::OAuthState state;
    const auto older = std::make_shared<accounts::LoginSession>();
    const auto newer = std::make_shared<accounts::LoginSession>();
    state.replace(older);
    state.replace(newer);
    EXPECT_FALSE(state.clear_if_current(older));
    EXPECT_EQ(state.current(), newer);
    EXPECT_FALSE(state.clear_if_current(nullptr));
    EXPECT_TRUE(state.clear_if_current(newer));
    EXPECT_EQ(state.current(), nullptr);
}

}  // namespace login_redirect_cases
}  // namespace ruvo::test
