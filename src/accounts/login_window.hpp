#pragma once
// The Microsoft sign-in window: opening it at Microsoft's authorize page with a fresh attempt,
// and cancelling it. What the window catches is read by the sign-in poll.

#include <chrono>
#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "accounts/oauth_state.hpp"
#include "core/app_handle.hpp"
#include "core/json/schema.hpp"
#include "core/result.hpp"

namespace ruvo::accounts {

struct LoginStarted {
    bool started = true;
};

constexpr auto json_fields(json::For<LoginStarted>) {
    return json::record<LoginStarted>("LoginStarted", json::field("started", &LoginStarted::started));
}

// How long a start waits for a leftover sign-in window to go, and how often it looks.
struct LeftoverWindowWait {
    std::chrono::milliseconds poll{25};
    std::chrono::milliseconds limit{3000};
};

// Microsoft's authorize page for this client, the redirect and the scope percent-encoded.
std::string microsoft_authorize_address();

// The sign-in window's settings, its handlers holding `session` (and the application weakly,
// so a window never keeps the application alive).
core::WebWindowSettings sign_in_window_settings(std::shared_ptr<LoginSession> session, std::weak_ptr<core::AppHandle> app,
                                                std::string url);

// Destroys a leftover sign-in window and waits (asynchronously) until it is gone, gives up a
// sign-in kept for resuming, makes a new attempt current and opens its window.
boost::asio::awaitable<Result<LoginStarted>> start_microsoft_login(std::shared_ptr<core::AppHandle> app, OAuthState& state);
boost::asio::awaitable<Result<LoginStarted>> start_microsoft_login_with(std::shared_ptr<core::AppHandle> app,
                                                                        OAuthState& state, LeftoverWindowWait wait);

// Destroys the sign-in window, if any, and drops the current attempt; never an error.
void cancel_microsoft_login(core::AppHandle& app, OAuthState& state);

}  // namespace ruvo::accounts
