#pragma once
// The second half of a Microsoft sign-in as the front end drives it: polls until the sign-in
// window has an outcome, the authorization code exchanged for Microsoft tokens, the sign-in
// completed with them, and a resume from the tokens an interrupted completion kept.

#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include <boost/asio/awaitable.hpp>

#include "accounts/account_records.hpp"
#include "accounts/microsoft_refresh.hpp"
#include "accounts/microsoft_tokens.hpp"
#include "accounts/minecraft_login.hpp"
#include "core/http/client.hpp"
#include "core/json/schema.hpp"
#include "core/result.hpp"

namespace ruvo::core {
class AppHandle;
}

namespace ruvo::accounts {

struct OAuthState;

inline constexpr std::string_view no_login_session_text = "No login session in progress. Start sign-in again.";
inline constexpr std::string_view no_sign_in_to_resume_text = "No sign-in to continue. Start sign-in again.";
// A resume refreshes the kept access token first when it has less than this left.
inline constexpr std::uint64_t resume_refresh_margin_seconds = 120;

// {"status":"pending"}, {"status":"success","account":{...}} or
// {"status":"error","message":"...","resumable":false}.
struct LoginPollPending {
    bool operator==(const LoginPollPending&) const = default;
};
struct LoginPollSuccess {
    AccountSummary account;
    bool operator==(const LoginPollSuccess&) const = default;
};
struct LoginPollError {
    std::string message;
    bool resumable = false;
    bool operator==(const LoginPollError&) const = default;
};
using LoginPollStatus = std::variant<LoginPollPending, LoginPollSuccess, LoginPollError>;

constexpr auto json_fields(json::For<LoginPollPending>) { return json::record<LoginPollPending>("LoginPollPending"); }
constexpr auto json_fields(json::For<LoginPollSuccess>) {
    return json::record<LoginPollSuccess>("LoginPollSuccess", json::field("account", &LoginPollSuccess::account));
}
constexpr auto json_fields(json::For<LoginPollError>) {
    return json::record<LoginPollError>("LoginPollError", json::field("message", &LoginPollError::message),
                                        json::field("resumable", &LoginPollError::resumable));
}
constexpr auto json_fields(json::For<LoginPollStatus>) {
    return json::tagged<LoginPollStatus>("LoginPollStatus", "status", json::alternative<LoginPollPending>("pending"),
                                         json::alternative<LoginPollSuccess>("success"),
                                         json::alternative<LoginPollError>("error"));
}

// The status as the front end reads it (compact JSON).
std::string write_login_poll_status(const LoginPollStatus& status);

// What tests replace: the retry waits of the completion and the clock of `obtained_at`.
struct LoginPollOptions {
    RetrySleep sleep;
    MonotonicClock clock;
};

// The authorization-code grant. The status only ever goes into texts.
boost::asio::awaitable<Result<MicrosoftTokens>> exchange_authorization_code(core::http::HttpClient client,
                                                                           std::string code,
                                                                           MonotonicClock clock = {});

// Judges one answer of the code exchange: status and the body as received.
Result<RefreshedMicrosoftTokens> read_code_exchange_answer(int status, std::string_view body);

// Takes the current sign-in over once its window has an outcome: a failure is answered once, a
// code is exchanged and the sign-in completed. Pending while the window is open.
boost::asio::awaitable<LoginPollStatus> poll_microsoft_login(std::shared_ptr<core::AppHandle> app,
                                                             OAuthState& state);
boost::asio::awaitable<LoginPollStatus> poll_microsoft_login_with(std::shared_ptr<core::AppHandle> app,
                                                                  OAuthState& state, LoginPollOptions options);

// Runs the completion again with the kept tokens (used up by this call), refreshing them first
// when the access token is about to run out. Never pending.
boost::asio::awaitable<LoginPollStatus> resume_microsoft_login(std::shared_ptr<core::AppHandle> app);
boost::asio::awaitable<LoginPollStatus> resume_microsoft_login_with(std::shared_ptr<core::AppHandle> app,
                                                                    LoginPollOptions options);

}  // namespace ruvo::accounts
