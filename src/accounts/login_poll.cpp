/*
 * Carries a Microsoft sign-in from the outcome its window recorded to a signed-in account. A poll
 * takes a finished attempt out of OAuthState, exchanges its code for Microsoft tokens and hands
 * them to complete_microsoft_login. A resume starts from kept tokens instead, refreshes them first
 * when they are nearly spent, and joins the poll at that same completion. Both remove what they
 * start from before their first request. Failures come back as LoginPollError values, and only the
 * completion can mark one resumable.
 */
#include "accounts/login_poll.hpp"

#include <fmt/format.h>

#include "accounts/oauth_state.hpp"
#include "accounts/token_masking.hpp"
#include "accounts/xbox_auth.hpp"
#include "core/app_handle.hpp"
#include "core/http/clients.hpp"
#include "core/json/json.hpp"
#include "core/runtime_asio.hpp"

// g++ 12 takes Asio's recycled coroutine frames for a mismatched new/delete pair; they match.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace ruvo::accounts {
namespace login_poll_detail {

// The default makes an error final for the front end: a refused exchange or refresh leaves nothing
// to continue from, so complete_with is the one caller that passes its own flag.
LoginPollStatus poll_error(std::string message, bool resumable = false) {
    return LoginPollError{.message = std::move(message), .resumable = resumable};
}

// The shared end of poll and resume. Parameters are taken by value so that the coroutine frame
// owns them while the completion is suspended.
boost::asio::awaitable<LoginPollStatus> complete_with(MicrosoftTokens tokens, std::shared_ptr<core::AppHandle> app,
                                                      RetrySleep sleep) {
    auto completed =
        co_await complete_microsoft_login(core::http::shared_http_client(), std::move(tokens), std::move(app), std::move(sleep));
    if (!completed) co_return poll_error(std::move(completed.error().message), completed.error().resumable);
    co_return LoginPollSuccess{.account = std::move(*completed)};
}

// The whole seconds since `obtained_at`; a reading from before it counts as none.
std::uint64_t seconds_since(std::chrono::steady_clock::time_point obtained_at,
                            std::chrono::steady_clock::time_point now) {
    // Without this test a negative difference would turn into a huge unsigned number and make
    // fresh tokens look long expired.
    if (now <= obtained_at) return 0;
    // The cast drops fractions: 1.9 seconds count as 1.
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now - obtained_at).count());
}

// With expires_in 3600, an elapsed time of 3479 leaves 121 seconds and the token is used as it is;
// at 3480 exactly 120 are left and it counts as expiring. At 3700 the first test already answers,
// so the unsigned subtraction never goes below zero.
bool about_to_expire(const MicrosoftTokens& tokens, std::chrono::steady_clock::time_point now) {
    const std::uint64_t elapsed = seconds_since(tokens.obtained_at, now);
    // elapsed + 120 >= expires_in, without wrapping for an elapsed time near the top of u64.
    return elapsed >= tokens.expires_in || tokens.expires_in - elapsed <= resume_refresh_margin_seconds;
}

// The outcome of the current attempt once it is no longer pending; the attempt then stops
// being current, unless a newer start has made its own attempt current meanwhile.
struct PolledAttempt {
    // Tells the two cases without an outcome apart: false means there is nothing to poll, true
    // with an empty `finished` means the window is still undecided.
    bool current = false;  // an attempt was current
    std::optional<LoginOutcome> finished;
};

// Works on a copy of the outcome, so the session's lock is not held while the state is changed. A
// pending attempt stays current for the next poll; a finished one is removed, and a later poll
// finds no session unless a new sign-in has started.
PolledAttempt take_finished_attempt(OAuthState& state) {
    const auto session = state.current();
    if (!session) return {};
    LoginOutcome outcome = session->outcome();
    if (std::holds_alternative<LoginOutcome::Pending>(outcome)) return {.current = true, .finished = std::nullopt};
    // Passing the session, not clearing blindly, is what protects an attempt started since
    // current() was read.
    state.clear_if_current(session);
    return {.current = true, .finished = std::move(outcome)};
}

}  // namespace login_poll_detail

std::string write_login_poll_status(const LoginPollStatus& status) { return json::write_record_compact(status); }

// Goes by the body, not the HTTP status: an error member fails the exchange even beside a 200. The
// checks run from the most telling fault to the least, so Microsoft's own description wins over a
// missing token.
Result<RefreshedMicrosoftTokens> read_code_exchange_answer(int status, std::string_view body) {
    auto answer = parse_microsoft_token_response(body);
    if (!answer) return fail(std::move(answer.error()));
    if (answer->error) {
        return fail(fmt::format("Token exchange failed ({}): {}", sign_in_status_text(status),
                                answer->error_description.value_or(*answer->error)));
    }
    if (!answer->access_token) {
        // The body can carry a refresh token beside the fault; it never reaches the text.
        return fail(fmt::format("Token exchange missing access_token ({}): {}", sign_in_status_text(status),
                                mask_token_members(body)));
    }
    // The refresh token is required here because a later resume may need it to replace an expired
    // access token.
    if (!answer->refresh_token) return fail("No refresh token returned by Microsoft");
    // An answer without expires_in is taken to last 3600 seconds, which about_to_expire later
    // counts from obtained_at.
    return RefreshedMicrosoftTokens{.access_token = std::move(*answer->access_token),
                                    .refresh_token = std::move(*answer->refresh_token),
                                    .expires_in = answer->expires_in.value_or(3600)};
}

boost::asio::awaitable<Result<MicrosoftTokens>> exchange_authorization_code(core::http::HttpClient client,
                                                                           std::string code, MonotonicClock clock) {
    // OAuth requires the redirect_uri of the exchange to equal the one the authorize request
    // carried; microsoft_authorize_address uses the same constant, so change both together or not
    // at all.
    FormPairs pairs{{"client_id", std::string(MICROSOFT_CLIENT_ID)},
                    {"grant_type", "authorization_code"},
                    {"code", std::move(code)},
                    {"redirect_uri", std::string(MICROSOFT_REDIRECT_URI)},
                    {"scope", std::string(MICROSOFT_SCOPE)}};
    auto response = co_await post_microsoft_token_form(std::move(client), std::move(pairs));
    if (!response) co_return fail(std::move(response.error()));
    auto exchanged = read_code_exchange_answer(response->status, answer_body_text(*response));
    if (!exchanged) co_return fail(std::move(exchanged.error()));
    // The clock is read after the answer has arrived, so the time spent waiting for it is not
    // counted against the token's lifetime.
    co_return MicrosoftTokens{.access_token = std::move(exchanged->access_token),
                              .refresh_token = std::move(exchanged->refresh_token),
                              .expires_in = exchanged->expires_in,
                              .obtained_at = monotonic_now(clock)};
}

// Not a coroutine itself: it passes the reference on, so `state` must still exist when the
// returned awaitable starts to run.
boost::asio::awaitable<LoginPollStatus> poll_microsoft_login(std::shared_ptr<core::AppHandle> app, OAuthState& state) {
    return poll_microsoft_login_with(std::move(app), state, {});
}

boost::asio::awaitable<LoginPollStatus> poll_microsoft_login_with(std::shared_ptr<core::AppHandle> app,
                                                                  OAuthState& state, LoginPollOptions options) {
    namespace detail = login_poll_detail;
    // `state` is only touched before the first suspension.
    auto attempt = detail::take_finished_attempt(state);
    // Three answers come without any request: no attempt, a window still undecided, and a recorded
    // failure. Only a code goes on to the network.
    if (!attempt.current) co_return detail::poll_error(std::string(no_login_session_text));
    if (!attempt.finished) co_return LoginPollPending{};
    if (auto* failed = std::get_if<LoginOutcome::Failed>(&*attempt.finished)) {
        co_return detail::poll_error(std::move(failed->message));
    }
    // Pending and Failed have been answered above, so Code is the one alternative left; std::get
    // would throw on another.
    auto code = std::move(std::get<LoginOutcome::Code>(*attempt.finished).code);
    // The attempt is no longer current by now, so when the exchange fails the user has to start a
    // new sign-in.
    auto tokens = co_await exchange_authorization_code(core::http::shared_http_client(), std::move(code), options.clock);
    if (!tokens) co_return detail::poll_error(std::move(tokens.error()));
    co_return co_await detail::complete_with(std::move(*tokens), std::move(app), std::move(options.sleep));
}

boost::asio::awaitable<LoginPollStatus> resume_microsoft_login(std::shared_ptr<core::AppHandle> app) {
    return resume_microsoft_login_with(std::move(app), {});
}

boost::asio::awaitable<LoginPollStatus> resume_microsoft_login_with(std::shared_ptr<core::AppHandle> app,
                                                                    LoginPollOptions options) {
    namespace detail = login_poll_detail;
    // Taking empties the store before anything can fail. When the refresh below fails, the tokens
    // are not put back and the next resume is told there is nothing to continue.
    auto kept = kept_microsoft_tokens().take();
    if (!kept) co_return detail::poll_error(std::string(no_sign_in_to_resume_text));
    MicrosoftTokens tokens = std::move(*kept);
    // Refreshing up front keeps the completion from starting with a token that could run out on
    // the way.
    if (detail::about_to_expire(tokens, monotonic_now(options.clock))) {
        auto refreshed = co_await refresh_microsoft_token(core::http::shared_http_client(), tokens.refresh_token);
        if (!refreshed) co_return detail::poll_error(std::move(refreshed.error()));
        // All four fields are replaced together, since a new lifetime measured from the old
        // obtained_at would make the fresh token look partly used.
        tokens = MicrosoftTokens{.access_token = std::move(refreshed->access_token),
                                 .refresh_token = std::move(refreshed->refresh_token),
                                 .expires_in = refreshed->expires_in,
                                 .obtained_at = monotonic_now(options.clock)};
    }
    co_return co_await detail::complete_with(std::move(tokens), std::move(app), std::move(options.sleep));
}

}  // namespace ruvo::accounts

#pragma GCC diagnostic pop
