/*
 * Drives the polling and resuming of a Microsoft sign-in against fake web services and checks the
 * JSON answers that come back. A test puts a session with a chosen outcome into `state`; a poll
 * reports that outcome, and for a code it exchanges the code and completes the sign-in. When
 * completion fails in a resumable way, the tokens stay in the slot behind
 * `kept_microsoft_tokens()`, and a resume works from that slot instead of from a session. Token
 * age is measured on the fixture's clock, so expiry is tested without waiting.
 */
#include "accounts/login_poll.hpp"

#include <chrono>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "accounts/account_store.hpp"
#include "accounts/oauth_state.hpp"
#include "accounts/sign_in_harness.hpp"
#include "support/recording_app_handle.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::accounts {
namespace {

namespace routes = test::fake_routes;
using namespace std::chrono_literals;

constexpr std::string_view no_session_answer =
    R"({"status":"error","message":"No login session in progress. Start sign-in again.","resumable":false})";
constexpr std::string_view nothing_to_resume_answer =
    R"({"status":"error","message":"No sign-in to continue. Start sign-in again.","resumable":false})";

// The fake services, a home of its own for the store, and a monotonic clock the test moves.
class LoginPollOnFake : public test::SignInServicesTest {
protected:
    // The token slot is reached through a free function, not owned by the fixture, so tokens left
    // by one test would still be there for the next.
    ~LoginPollOnFake() override { kept_microsoft_tokens().clear(); }

    // The clock reads `monotonic` at each call, not a copy of it, so it must not be called after
    // the fixture is gone.
    LoginPollOptions options() {
        return {.sleep = waits.sleep(), .clock = [this] { return monotonic; }};
    }
    // Runs the coroutine to its end and writes the status out, so tests compare the whole JSON
    // text, including key order.
    std::string poll() {
        return write_login_poll_status(test::run_sign_in_task(poll_microsoft_login_with(app, state, options())));
    }
    // Takes no `state`: a resume depends on the kept tokens alone.
    std::string resume() {
        return write_login_poll_status(test::run_sign_in_task(resume_microsoft_login_with(app, options())));
    }
    // Stands in for the sign-in window. The outcome is set before the session becomes current, and
    // the pointer is returned so that a test can check which session is current by identity.
    std::shared_ptr<LoginSession> start_with(LoginOutcome outcome) {
        auto session = std::make_shared<LoginSession>();
        session->set_outcome(std::move(outcome));
        state.replace(session);
        return session;
    }
    // The id and name are pasted in without JSON escaping, so the fake account's values must not
    // need it.
    std::string success_answer() const {
        return R"({"status":"success","account":{"id":")" + services.account().profile_id + R"(","username":")" +
               services.account().profile_name + R"(","avatar_url":""}})";
    }
    // Tokens a completion kept `age` ago, valid for an hour.
    void keep_tokens_obtained(std::chrono::seconds age) {
        // With an age of 3500s, for example, the token has 3600 - 3500 = 100 seconds left on the
        // test clock.
        kept_microsoft_tokens().replace({.access_token = services.account().microsoft_access_token,
                                         .refresh_token = "kept-refresh-token",
                                         .expires_in = 3600,
                                         .obtained_at = monotonic - age});
    }

    // Declared before `secrets_home` and `app` because both are built from its path; being
    // destroyed in reverse order, they also go before it.
    test::TempDir home;
    test::ScopedEnv secrets_home{"XDG_CONFIG_HOME", (home / "config").c_str()};
    std::shared_ptr<test::RecordingAppHandle> app = std::make_shared<test::RecordingAppHandle>(home / "app-data");
    OAuthState state;
    // Starts far from the clock's zero so that `monotonic - age` stays positive: 100000h is
    // 360,000,000 seconds, and the largest age used is 7200.
    std::chrono::steady_clock::time_point monotonic = std::chrono::steady_clock::time_point{} + 100000h;
};

TEST_F(LoginPollOnFake, WithoutAStartThereIsNoSession) {
    EXPECT_EQ(poll(), no_session_answer);
    EXPECT_TRUE(services.journal().empty());
}

// Polls twice because a first poll that took the session would still answer pending; only the
// second would show the loss.
TEST_F(LoginPollOnFake, APendingWindowAnswersPendingAndStaysCurrent) {
    const auto session = start_with(LoginOutcome::Pending{});
    EXPECT_EQ(poll(), R"({"status":"pending"})");
    EXPECT_EQ(poll(), R"({"status":"pending"})");
    EXPECT_EQ(state.current(), session);
}

TEST_F(LoginPollOnFake, AFailureIsAnsweredOnceThenTheSessionIsGone) {
    start_with(LoginOutcome::Failed{"Sign-in window was closed"});
    EXPECT_EQ(poll(), R"({"status":"error","message":"Sign-in window was closed","resumable":false})");
    EXPECT_EQ(poll(), no_session_answer);
    EXPECT_TRUE(services.journal().empty());
}

// The exchange, the completion and the saving of the account all happen within one poll. The
// session is used up by it, so the last poll finds none.
TEST_F(LoginPollOnFake, ACodeIsExchangedAndTheSignInCompleted) {
    start_with(LoginOutcome::Code{"abA"});
    EXPECT_EQ(poll(), success_answer());
    EXPECT_EQ(state.current(), nullptr);
    const auto sent = services.journal(routes::microsoft_token);
    ASSERT_EQ(sent.size(), 1u);
    // Comparing the whole body fixes the field order and the escaping, such as "::" in the scope
    // becoming "%3A%3A".
    EXPECT_EQ(sent[0].request.body,
              "client_id=00000000402b5328&grant_type=authorization_code&code=abA&redirect_uri=https%3A%2F%2Flogin."
              "live.com%2Foauth20_desktop.srf&scope=service%3A%3Auser.auth.xboxlive.com%3A%3AMBI_SSL");
    EXPECT_EQ(test::own_headers(sent[0].request),
              (std::vector<std::pair<std::string, std::string>>{
                  {"Accept", "application/json"}, {"Content-Type", "application/x-www-form-urlencoded"}}));
    // Reads the store back through the app to show that the account was saved and made active, not
    // merely reported.
    const auto store = load_account_store(app.get());
    ASSERT_TRUE(store) << store.error();
    EXPECT_EQ(store->active_account_id, services.account().profile_id);
    EXPECT_EQ(poll(), no_session_answer);
}

TEST_F(LoginPollOnFake, TheSessionIsTakenBeforeTheExchangeSoANewerStartSurvivesIt) {
    start_with(LoginOutcome::Code{"abA"});
    // The hold is placed before the poll is spawned, so the token request cannot slip through.
    // Once it is known to be held, the poll is in the middle of its exchange and a newer session
    // can be put in place. A poll that cleared `state` only after the exchange would wipe out that
    // newer session.
    services.hold(routes::microsoft_token);
    auto polled = boost::asio::co_spawn(core::runtime_executor(), poll_microsoft_login_with(app, state, options()),
                                        boost::asio::use_future);
    ASSERT_TRUE(services.wait_until_held(routes::microsoft_token));
    const auto newer = start_with(LoginOutcome::Pending{});
    services.release(routes::microsoft_token);
    EXPECT_EQ(write_login_poll_status(polled.get()), success_answer());
    EXPECT_EQ(state.current(), newer);
}

TEST_F(LoginPollOnFake, ExchangeFailuresAreFinalAndKeepNothing) {
    struct Row {
        int status;
        std::string body;
        std::string message;
    };
    // A description is preferred to the bare error code, and a number as access_token counts as
    // missing. Quoted answers hide token values but keep the rest, including the outer spaces in
    // the 599 row. An empty `message` marks the row whose text ends in the JSON parser's own
    // words, so only its start is checked.
    const Row rows[] = {
        {400, R"({"error":"invalid_grant","error_description":"The code has expired."})",
         "Token exchange failed (400 Bad Request): The code has expired."},
        {401, R"({"error":"invalid_client"})", "Token exchange failed (401 Unauthorized): invalid_client"},
        {200, R"({"access_token":5,"refresh_token":"M.R3-secret"})",
         R"(Token exchange missing access_token (200 OK): {"access_token":"<hidden>","refresh_token":"<hidden>"})"},
        {599, "  token_type=bearer&x=1  ", "Token exchange missing access_token (599 <unknown status code>):   "
                                           "token_type=<hidden>&x=1  "},
        {200, R"({"access_token":"a"})", "No refresh token returned by Microsoft"},
        {200, "", "Microsoft token response was empty"},
        {200, "{oops", ""},
    };
    for (const auto& row : rows) {
        services.push(routes::microsoft_token, {.status = row.status, .body = row.body});
        // Each row needs a new session because the previous poll took the last one.
        start_with(LoginOutcome::Code{"c"});
        const auto status = test::run_sign_in_task(poll_microsoft_login_with(app, state, options()));
        const auto* error = std::get_if<LoginPollError>(&status);
        ASSERT_NE(error, nullptr) << row.body;
        if (row.message.empty()) {
            EXPECT_TRUE(error->message.starts_with("Microsoft token JSON invalid: ")) << error->message;
        } else {
            EXPECT_EQ(error->message, row.message);
        }
        EXPECT_FALSE(error->resumable);
        EXPECT_FALSE(kept_microsoft_tokens().take()) << row.body;
    }
    // Only the token endpoint was asked.
    EXPECT_EQ(services.journal().size(), std::size(rows));
}

// Calls the exchange directly to see the tokens themselves. The answer has no expires_in, so 3600
// is filled in, and `obtained_at` comes from the clock passed in.
TEST_F(LoginPollOnFake, AnErrorStatusWithGoodTokensIsASuccess) {
    services.push(routes::microsoft_token,
                  {.status = 500,
                   .body = R"({"access_token":")" + services.account().microsoft_access_token +
                           R"(","refresh_token":"r"})"});
    const auto tokens = test::run_sign_in_task(exchange_authorization_code(client, "c", [this] { return monotonic; }));
    ASSERT_TRUE(tokens) << tokens.error();
    EXPECT_EQ(tokens->refresh_token, "r");
    EXPECT_EQ(tokens->expires_in, 3600u);
    EXPECT_EQ(tokens->obtained_at, monotonic);
}

// The queued 500 serves only the first profile request, so the resume gets the fake's normal
// answer. Success then empties the slot, which leaves nothing for a second resume.
TEST_F(LoginPollOnFake, AResumableCompletionFailureKeepsTheTokensForAResume) {
    services.push(routes::minecraft_profile, {.status = 500, .body = "boom"});
    start_with(LoginOutcome::Code{"abA"});
    EXPECT_EQ(poll(),
              R"({"status":"error","message":"Profile fetch failed (500 Internal Server Error): boom","resumable":true})");
    EXPECT_EQ(resume(), success_answer());
    // The kept tokens were fresh: no second token request.
    EXPECT_EQ(services.journal(routes::microsoft_token).size(), 1u);
    EXPECT_EQ(resume(), nothing_to_resume_answer);
}

TEST_F(LoginPollOnFake, ResumeRefreshesFirstOnlyWhenTheAccessTokenIsAboutToExpire) {
    struct Row {
        std::chrono::seconds age;
        std::size_t token_requests;
    };
    // The limit lies at 120 seconds left: at 3479s there are 121 left and the token is used as it
    // is, at 3480s there are 120 and it is refreshed first. A token long expired, at 7200s, is
    // refreshed the same way.
    const Row rows[] = {{3400s, 0}, {3479s, 0}, {3480s, 1}, {3500s, 1}, {7200s, 1}};
    for (const auto& row : rows) {
        keep_tokens_obtained(row.age);
        // The journal keeps growing over the rows, so only the difference belongs to this one.
        const auto before = services.journal(routes::microsoft_token).size();
        EXPECT_EQ(resume(), success_answer()) << row.age.count();
        const auto sent = services.journal(routes::microsoft_token);
        ASSERT_EQ(sent.size() - before, row.token_requests) << row.age.count();
        if (row.token_requests == 1) {
            EXPECT_NE(sent.back().request.body.find("grant_type=refresh_token&refresh_token=kept-refresh-token&"),
                      std::string::npos);
        }
    }
}

// The old access token still has 100 seconds left, yet a refused refresh ends the attempt instead
// of falling back to it: Minecraft login is never asked.
TEST_F(LoginPollOnFake, AFailedRefreshOnResumeUsesTheTokensUp) {
    keep_tokens_obtained(3500s);
    services.push(routes::microsoft_token, {.status = 400, .body = R"({"error":"invalid_grant"})"});
    EXPECT_EQ(resume(), R"({"status":"error","message":"invalid_grant","resumable":false})");
    EXPECT_EQ(resume(), nothing_to_resume_answer);
    EXPECT_TRUE(services.journal(routes::minecraft_login).empty());
}

TEST_F(LoginPollOnFake, ResumeWithoutKeptTokensAsksNothing) {
    EXPECT_EQ(resume(), nothing_to_resume_answer);
    EXPECT_TRUE(services.journal().empty());
}

}  // namespace
}  // namespace ruvo::accounts
