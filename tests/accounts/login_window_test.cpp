// Starting and cancelling a Microsoft sign-in against a recorded window framework.

#include <chrono>
#include <memory>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include "accounts/login_window.hpp"
#include "accounts/microsoft_tokens.hpp"
#include "core/json/json.hpp"
#include "core/runtime_asio.hpp"
#include "support/recording_app_handle.hpp"
#include "support/wait_until.hpp"

namespace ruvo::test {
namespace login_window_cases {

using accounts::LoginOutcome;
using namespace std::chrono_literals;

constexpr std::string_view still_closing = "The previous sign-in window is still closing. Try again in a moment.";

class LoginWindowStart : public ::testing::Test {
protected:
    // The slot is shared by the whole process, so tokens kept here would otherwise reach later
    // tests.
    ~LoginWindowStart() override { accounts::kept_microsoft_tokens().clear(); }

    // Blocks the test thread until the coroutine has finished on the runtime executor, so it must
    // not be called from a thread that executor depends on. Without an argument, the default
    // `LeftoverWindowWait` applies.
    Result<accounts::LoginStarted> start(accounts::LeftoverWindowWait wait = {}) {
        auto done = boost::asio::co_spawn(core::runtime_executor(), accounts::start_microsoft_login_with(app, state, wait),
                                          boost::asio::use_future);
        return done.get();
    }
    static void keep_tokens() { accounts::kept_microsoft_tokens().replace({.access_token = "a", .refresh_token = "r"}); }
    // Looking means taking, so the tokens are put back afterwards and the check leaves the slot as
    // it found it. The two steps are separate, so nothing else may use the slot in between.
    static bool tokens_kept() {
        auto taken = accounts::kept_microsoft_tokens().take();
        if (taken) accounts::kept_microsoft_tokens().replace(*taken);
        return taken.has_value();
    }
    // With no session it returns a failure with a text of its own, so a comparison fails readably
    // instead of following a null pointer.
    LoginOutcome current_outcome() {
        const auto session = state.current();
        return session ? session->outcome() : LoginOutcome{LoginOutcome::Failed{"(no session)"}};
    }

    std::shared_ptr<RecordingAppHandle> app = std::make_shared<RecordingAppHandle>();
    accounts::OAuthState state;
};

// The redirect address and scope are percent-encoded, while the comma in "dob,easi2" is sent as it
// is.
TEST(LoginAuthorizeAddress, IsMicrosoftsPageWithTheEncodedRedirectAndScope) {
    EXPECT_EQ(accounts::microsoft_authorize_address(),
              "https://login.live.com/oauth20_authorize.srf?client_id=00000000402b5328&response_type=code"
              "&redirect_uri=https%3A%2F%2Flogin.live.com%2Foauth20_desktop.srf"
              "&scope=service%3A%3Auser.auth.xboxlive.com%3A%3AMBI_SSL&lw=1&fl=dob,easi2&xsup=1&nopa=2");
}

// Tokens kept from an earlier attempt must be gone after a new start, or a resume could finish the
// old sign-in instead of this one.
TEST_F(LoginWindowStart, OpensThePrivateWindowWithAFreshPendingAttempt) {
    keep_tokens();
    const auto started = start();
    ASSERT_TRUE(started) << started.error();
    EXPECT_EQ(json::dump_compact(json::to_json_value(*started)), R"({"started":true})");
    EXPECT_FALSE(tokens_kept());
    EXPECT_EQ(current_outcome(), LoginOutcome{LoginOutcome::Pending{}});

    const auto requests = app->web_window_requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& settings = requests[0];
    EXPECT_EQ(settings.label, "microsoft-login");
    EXPECT_EQ(settings.url, accounts::microsoft_authorize_address());
    EXPECT_EQ(settings.title, "Sign in with Microsoft");
    EXPECT_EQ(settings.width, 520);
    EXPECT_EQ(settings.height, 720);
    EXPECT_TRUE(settings.center);
    EXPECT_FALSE(settings.resizable);
    EXPECT_FALSE(settings.maximizable);
    EXPECT_TRUE(settings.decorations);
    EXPECT_TRUE(settings.always_on_top);
    EXPECT_TRUE(settings.incognito);
    // Both handlers are needed: without the first the redirect would go unnoticed, without the
    // second so would a window closed by hand.
    EXPECT_TRUE(settings.on_navigation && settings.on_event);
}

TEST_F(LoginWindowStart, TheWindowsRedirectReachesTheCurrentAttempt) {
    ASSERT_TRUE(start());
    // `navigate` gives back the window handler's verdict: true for a page that may load, false for
    // the redirect, which is read and stopped.
    EXPECT_EQ(app->navigate("microsoft-login", accounts::microsoft_authorize_address()), true);
    EXPECT_EQ(app->navigate("microsoft-login", "https://login.live.com/oauth20_desktop.srf?code=ab%41"), false);
    EXPECT_EQ(current_outcome(), LoginOutcome{LoginOutcome::Code{"abA"}});
    EXPECT_EQ(app->find_window("microsoft-login"), nullptr);  // asked to close
}

TEST_F(LoginWindowStart, APageThatCannotLoadFailsTheAttemptWithTheReasonAndClosesTheWindow) {
    ASSERT_TRUE(start());
    // Fetched before the failure is reported, since the window can no longer be looked up once it
    // has been closed.
    const auto window = app->web_window("microsoft-login");
    const auto requests = app->web_window_requests();
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_TRUE(requests[0].on_load_failed);
    // Settles the attempt with the reason and closes the window. The close does not replace that
    // reason with "Sign-in window was closed", because the attempt is no longer pending.
    requests[0].on_load_failed("Could not connect: Connection refused");
    EXPECT_EQ(current_outcome(),
              LoginOutcome{LoginOutcome::Failed{"The sign-in page could not be loaded: Could not connect: Connection refused"}});
    EXPECT_EQ(window->closed, 1);
    EXPECT_EQ(app->find_window("microsoft-login"), nullptr);

    // A failure reported after Microsoft's redirect leaves the code alone.
    ASSERT_TRUE(start());
    EXPECT_EQ(app->navigate("microsoft-login", "https://login.live.com/oauth20_desktop.srf?code=c"), false);
    app->web_window_requests().back().on_load_failed("Frame load interrupted");
    EXPECT_EQ(current_outcome(), LoginOutcome{LoginOutcome::Code{"c"}});
}

TEST_F(LoginWindowStart, ClosingByHandFailsTheAttempt) {
    ASSERT_TRUE(start());
    app->close_by_hand("microsoft-login");
    EXPECT_EQ(current_outcome(), LoginOutcome{LoginOutcome::Failed{"Sign-in window was closed"}});
}

// A second start does not ask the leftover to close, it destroys it. Each window's handlers are
// tied to the session it was opened for, so the old window's last event cannot fail the new
// attempt.
TEST_F(LoginWindowStart, ALeftoverWindowIsDestroyedAndTheOldAttemptLeftBehind) {
    ASSERT_TRUE(start());
    const auto old_session = state.current();
    const auto leftover = app->web_window("microsoft-login");
    ASSERT_TRUE(start());
    EXPECT_EQ(leftover->destroyed, 1);
    EXPECT_EQ(leftover->closed, 0);
    EXPECT_NE(state.current(), old_session);
    // The old window's end reached its own attempt only.
    EXPECT_EQ(old_session->outcome(), LoginOutcome{LoginOutcome::Failed{"Sign-in window was closed"}});
    EXPECT_EQ(current_outcome(), LoginOutcome{LoginOutcome::Pending{}});
    EXPECT_EQ(app->web_window_requests().size(), 2u);
}

TEST_F(LoginWindowStart, ALeftoverThatGoesAfterAFewLooksIsWaitedFor) {
    const auto leftover = app->open_window("microsoft-login");
    // Makes `destroy` count the request but leave the window findable, as with a framework that
    // removes windows late.
    leftover->stays_after_destroy = true;
    // Goes once the start has asked it to and looked twice more, however late the start runs.
    const int looks_before = app->window_lookups();
    // Acts on counters instead of a fixed delay. Three lookups are the one that finds the leftover
    // plus two repeats. If the wait runs out, EXPECT only records it and the thread still removes
    // the window, so the start can finish.
    std::thread goes_later([this, leftover, looks_before] {
        EXPECT_TRUE(wait_until([&] { return leftover->destroyed >= 1 && app->window_lookups() >= looks_before + 3; }));
        leftover->stays_after_destroy = false;
        (void)leftover->destroy();
    });
    // The wide limit keeps a slow machine from timing out; the start returns soon after the window
    // has gone.
    const auto started = start({.poll = 10ms, .limit = 120s});
    // Joined before the first ASSERT, because leaving the test with a joinable thread would end
    // the whole program.
    goes_later.join();
    ASSERT_TRUE(started) << started.error();
    // One request came from the start and one from the helper thread.
    EXPECT_EQ(leftover->destroyed, 2);
    EXPECT_EQ(app->web_window_requests().size(), 1u);
}

// The start has to see the leftover gone before it replaces the session, clears the tokens or
// opens a window. When it gives up after 100ms, the earlier attempt can therefore go on as if
// nothing had been tried.
TEST_F(LoginWindowStart, ALeftoverThatStaysEndsTheStartWithNothingChanged) {
    const auto before = std::make_shared<accounts::LoginSession>();
    state.replace(before);
    keep_tokens();
    const auto leftover = app->open_window("microsoft-login");
    leftover->stays_after_destroy = true;
    const auto started = start({.poll = 5ms, .limit = 100ms});
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), still_closing);
    EXPECT_EQ(leftover->destroyed, 1);  // asked once, then only looked up
    EXPECT_EQ(state.current(), before);
    EXPECT_TRUE(tokens_kept());
    EXPECT_TRUE(app->web_window_requests().empty());
    EXPECT_EQ(app->find_window("microsoft-login"), leftover);
}

// Here the new session is already in place when opening fails, and it is not rolled back: the
// caller gets the error while `state` holds a pending attempt without a window.
TEST_F(LoginWindowStart, AWindowThatCannotOpenLeavesThePendingAttemptCurrent) {
    app->refuse_web_windows("no display");
    const auto started = start();
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "Could not open sign-in window: no display");
    EXPECT_EQ(current_outcome(), LoginOutcome{LoginOutcome::Pending{}});
}

// The window is destroyed, not asked to close, and the slot is emptied, so a later poll finds no
// session. Cancelling again is harmless.
TEST_F(LoginWindowStart, CancelDestroysTheWindowAndDropsTheAttempt) {
    ASSERT_TRUE(start());
    const auto window = app->web_window("microsoft-login");
    accounts::cancel_microsoft_login(*app, state);
    EXPECT_EQ(window->destroyed, 1);
    EXPECT_EQ(state.current(), nullptr);
    EXPECT_EQ(app->find_window("microsoft-login"), nullptr);
    accounts::cancel_microsoft_login(*app, state);  // nothing in progress: nothing happens
    EXPECT_EQ(state.current(), nullptr);
}

}  // namespace login_window_cases
}  // namespace ruvo::test
