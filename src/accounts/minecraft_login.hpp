#pragma once
// The Minecraft services login with an XSTS token (rate-limit aware), and the completion of a
// Microsoft sign-in: Xbox Live, XSTS, the login, the profile's id and name, then the account is
// stored and made active.

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "accounts/account_records.hpp"
#include "accounts/microsoft_tokens.hpp"
#include "core/http/client.hpp"
#include "core/result.hpp"

namespace ruvo::core {
class AppHandle;
}

namespace ruvo::accounts {

inline constexpr std::string_view login_retry_event = "microsoft-login-retry";
inline constexpr std::string_view no_minecraft_profile_text =
    "No Minecraft profile found. Purchase Minecraft Java or create a profile first.";

// Waits before the first, second and third retry when a refusal names no usable Retry-After.
inline constexpr std::array<std::uint64_t, 3> login_retry_delays{5, 15, 30};
inline constexpr std::uint32_t login_retries = 3;
// The wait after a refusal simulated in the developer settings.
inline constexpr std::uint64_t simulated_retry_after = 4;

struct MinecraftLoginResponse {
    std::string access_token;
    std::optional<std::string> refresh_token;
    std::int64_t expires_in = 86400;  // seconds

    bool operator==(const MinecraftLoginResponse&) const = default;
};

// The payload of "microsoft-login-retry": {"seconds":5,"attempt":1,"attempts":3}.
struct LoginRetryPayload {
    std::uint64_t seconds = 0;
    std::uint32_t attempt = 0;   // the attempt just refused
    std::uint32_t attempts = 0;  // retries allowed
};
std::string write_login_retry_payload(const LoginRetryPayload& payload);

// Told (seconds to wait, attempt refused, retries allowed) before each wait.
using LoginRetryObserver = std::function<void(std::uint64_t, std::uint32_t, std::uint32_t)>;
// How the retry waits sleep; empty: an asynchronous timer. Tests pass one that returns at once.
using RetrySleep = std::function<boost::asio::awaitable<void>(std::chrono::seconds)>;

// The wait a 429's Retry-After asks for: whole seconds (trimmed, optional "+", within u64) of
// visible ASCII; nothing for a date or anything else.
std::optional<std::uint64_t> parse_retry_after(std::string_view value);

// Without an observer a 429 fails at once; with one it is retried up to three times.
boost::asio::awaitable<Result<MinecraftLoginResponse>> login_with_xbox(core::http::HttpClient client,
                                                                       std::string xsts_token, std::string uhs,
                                                                       LoginRetryObserver on_retry = {},
                                                                       RetrySleep sleep = {});

Result<MinecraftLoginResponse> parse_minecraft_login_response(std::string_view body);

// Sends "microsoft-login-retry" to every window; a failed send is dropped.
void emit_login_retry(core::AppHandle& app, std::uint64_t seconds, std::uint32_t attempt, std::uint32_t attempts);

struct LoginFailure {
    std::string message;
    bool resumable = false;  // the kept tokens allow another try without the browser

    bool operator==(const LoginFailure&) const = default;
};

// The rest of a sign-in once Microsoft's tokens are there. A resumable failure leaves `tokens`
// in kept_microsoft_tokens() for a resume.
boost::asio::awaitable<std::expected<AccountSummary, LoginFailure>> complete_microsoft_login(
    core::http::HttpClient client, MicrosoftTokens tokens, std::shared_ptr<core::AppHandle> app,
    RetrySleep sleep = {});

// now + expires_in in Unix seconds, held at the ends of the i64 range instead of wrapping.
std::int64_t expiry_after(std::int64_t now, std::int64_t expires_in);

}  // namespace ruvo::accounts
