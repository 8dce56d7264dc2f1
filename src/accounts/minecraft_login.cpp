/*
 * Carries a sign-in from Microsoft's tokens to a stored, active Minecraft account. Each step feeds
 * the next: the Xbox Live token buys an XSTS token, that one buys the Minecraft login, the login's
 * access token opens the profile, and profile and tokens together make the account. The first step
 * to fail ends the chain with its message. That message alone decides whether the Microsoft tokens
 * go into the shared slot for a resume. Within this chain only the Minecraft login has a retry
 * loop, and it repeats only refusals.
 */
#include "accounts/minecraft_login.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <utility>
#include <variant>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "accounts/account_store.hpp"
#include "accounts/simulated_login.hpp"
#include "accounts/token_masking.hpp"
#include "accounts/xbox_auth.hpp"
#include "core/app_handle.hpp"
#include "core/http/endpoints.hpp"
#include "core/json/json.hpp"
#include "core/runtime_asio.hpp"
#include "core/text/utf8.hpp"

// g++ 12 takes Asio's recycled coroutine frames (from aligned_alloc, freed by the frame's own
// operator delete) for a mismatched pair; the pair is Asio's own and matches.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace ruvo::accounts {

// The quoted names become the keys of the event's JSON, so changing one changes what the listeners
// receive.
constexpr auto json_fields(json::For<LoginRetryPayload>) {
    using json::field;
    return json::record<LoginRetryPayload>("LoginRetryPayload", field("seconds", &LoginRetryPayload::seconds),
                                           field("attempt", &LoginRetryPayload::attempt),
                                           field("attempts", &LoginRetryPayload::attempts));
}

namespace minecraft_login_detail {

namespace http = core::http;
using Json = nlohmann::ordered_json;

// One refused attempt: its message and the wait it asked for.
struct Refusal {
    std::string message;
    // Empty when the refusal named no usable wait; wait_for then picks one from
    // login_retry_delays.
    std::optional<std::uint64_t> retry_after;
};

// An attempt ends in a result (success or a final failure) or a refusal worth retrying.
using Attempt = std::variant<Result<MinecraftLoginResponse>, Refusal>;

// The text can travel up into LoginFailure::message, so the body is masked before it is quoted.
std::string login_failed_text(const http::Response& response) {
    return fmt::format("Minecraft login failed ({}): {}", sign_in_status_text(response.status),
                       mask_token_members(answer_body_text(response)));
}

// Sorts the outcome for the retry loop. A simulated failure returns a Refusal before any request
// is sent, and a real 429 returns one too. A request without an answer, or any other failing
// status, comes back as a finished Result and is not tried again. Both parameters are references,
// so the caller must keep them alive until the await ends.
boost::asio::awaitable<Attempt> attempt_login(const http::HttpClient& client, const std::string& identity) {
    if (auto simulated = take_simulated_login_failure(); !simulated) {
        co_return Refusal{simulated.error(), simulated_retry_after};
    }
    http::Request request{.method = "POST",
                          .url = http::endpoints().minecraft_services + "/authentication/login_with_xbox"};
    request.headers.add("Content-Type", "application/json");
    // By default dump throws on invalid UTF-8; the replace handler puts U+FFFD in its place, so a
    // malformed token cannot raise an exception here.
    request.body = Json{{"identityToken", identity}}.dump(-1, ' ', false, Json::error_handler_t::replace);
    auto response = co_await send_sign_in_request(client, std::move(request));
    if (!response) co_return Result<MinecraftLoginResponse>(fail(response.error()));
    if (response->status == 429) {
        const auto header = response->headers.get("Retry-After");
        co_return Refusal{login_failed_text(*response), header ? parse_retry_after(*header) : std::nullopt};
    }
    if (!response->is_success()) co_return Result<MinecraftLoginResponse>(fail(login_failed_text(*response)));
    co_return parse_minecraft_login_response(answer_body_text(*response));
}

// attempt counts from 1 and must not exceed 3. value_or evaluates its argument even when
// retry_after is set, so the index has to be valid in either case. Without a stated wait, attempt
// 2 gives 15 seconds. A stated 0 is raised to 1 and a stated 600 is cut to 60.
std::uint64_t wait_for(const Refusal& refusal, std::uint32_t attempt) {
    const std::uint64_t wanted = refusal.retry_after.value_or(login_retry_delays[attempt - 1]);
    return std::clamp<std::uint64_t>(wanted, 1, 60);
}

boost::asio::awaitable<void> timer_sleep(std::chrono::seconds duration) {
    // Bound to the executor of the awaiting coroutine, so the wait suspends that coroutine instead
    // of blocking a thread. The timer lives in the coroutine frame until the wait is over.
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
    timer.expires_after(duration);
    co_await timer.async_wait(boost::asio::use_awaitable);
}

// Digits (one leading "+") within the i64 range.
std::optional<std::int64_t> signed_decimal(std::string_view text) {
    const auto value = parse_unsigned_decimal(text);
    // Without this test 9223372036854775808 would turn negative in the cast.
    if (!value || *value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(*value);
}

// The lifetime is optional: a missing, fractional, oversized or unreadable value becomes 86400
// seconds, one day, and does not fail the login. A negative JSON number is passed on as it is,
// while the string "-5" falls back to 86400.
std::int64_t read_expires_in(const Json& answer) {
    const auto found = answer.find("expires_in");
    if (found == answer.end()) return 86400;
    // is_number_integer is true for unsigned numbers too, hence the separate range test inside.
    if (found->is_number_integer()) {
        // An unsigned number beyond the i64 range is not an i64.
        if (found->is_number_unsigned() &&
            found->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return 86400;
        }
        return found->get<std::int64_t>();
    }
    if (found->is_string()) return signed_decimal(found->get_ref<const std::string&>()).value_or(86400);
    return 86400;
}

// The system clock counts from the Unix epoch. The steady clock's epoch is unspecified, so its
// readings would mean nothing in a stored account.
std::int64_t unix_seconds_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

struct ProfileIdentity {
    std::string id;
    std::string name;
};

Result<ProfileIdentity> read_profile_identity(const http::Response& response) {
    // Judged before the general status check, because this text holds one of the phrases
    // is_final_login_error looks for. The failure is therefore final and the Microsoft tokens are
    // not kept for a resume.
    if (response.status == 404) return fail(std::string(no_minecraft_profile_text));
    const auto body = answer_body_text(response);
    if (!response.is_success()) {
        return fail(fmt::format("Profile fetch failed ({}): {}", sign_in_status_text(response.status),
                                mask_token_members(body)));
    }
    auto profile = parse_auth_json(body, "Minecraft profile response");
    if (!profile) return fail(profile.error());
    const auto text_member = [&](const char* key) -> std::optional<std::string> {
        if (!profile->is_object()) return std::nullopt;
        const auto found = profile->find(key);
        if (found == profile->end() || !found->is_string()) return std::nullopt;
        return found->get<std::string>();
    };
    // Both members must be strings; an id sent as a number is reported as missing.
    auto id = text_member("id");
    if (!id) return fail(fmt::format("Minecraft profile missing id: {}", mask_token_members(body)));
    auto name = text_member("name");
    if (!name) return fail(fmt::format("Minecraft profile missing name: {}", mask_token_members(body)));
    return ProfileIdentity{std::move(*id), std::move(*name)};
}

boost::asio::awaitable<Result<ProfileIdentity>> look_up_profile(const http::HttpClient& client,
                                                                const std::string& access_token) {
    http::Request request{.url = http::endpoints().minecraft_services + "/minecraft/profile"};
    // This is the access token of the Minecraft login, not the Microsoft one.
    request.headers.add("Authorization", "Bearer " + access_token);
    auto response = co_await send_sign_in_request(client, std::move(request));
    if (!response) co_return fail(response.error());
    co_return read_profile_identity(*response);
}

// Joins three sources: id and name from the profile, the Microsoft refresh token, and the
// Minecraft tokens. When the login brought no refresh token, its access token fills that field, so
// mc_refresh_token alone does not prove that one was issued.
StoredAccount signed_in_account(const ProfileIdentity& profile, const MicrosoftTokens& tokens,
                                MinecraftLoginResponse login) {
    StoredAccount account{.id = profile.id,
                          .username = profile.name,
                          .msa_refresh_token = tokens.refresh_token,
                          .mc_access_token = login.access_token,
                          .mc_refresh_token = login.refresh_token.value_or(login.access_token),
                          .expires_at = expiry_after(unix_seconds_now(), login.expires_in)};
    return account;
}

// Not a coroutine, so the job's lambda never becomes part of a coroutine frame.
boost::asio::awaitable<Result<void>> store_on_blocking_pool(std::shared_ptr<core::AppHandle> app,
                                                            StoredAccount account) {
    // The job owns its account and a share of the app handle, so neither depends on the caller's
    // frame while it runs. mutable lets the account be moved out of the capture.
    return core::await_blocking([app = std::move(app), account = std::move(account)]() mutable {
        return store_signed_in_account(app.get(), std::move(account), SignedInAccount::make_active);
    });
}

// Every step that can fail, in order; the caller turns a failure into a LoginFailure.
boost::asio::awaitable<Result<AccountSummary>> run_sign_in_chain(const http::HttpClient& client,
                                                                 const MicrosoftTokens& tokens,
                                                                 const std::shared_ptr<core::AppHandle>& app,
                                                                 RetrySleep sleep) {
    // The reference parameters are bound to complete_microsoft_login's own parameters, which
    // outlive this coroutine because it is awaited there directly.
    auto user_token = co_await authenticate_xbox_live(client, tokens.access_token);
    if (!user_token) co_return fail(user_token.error());
    auto xsts = co_await authorize_xsts(client, std::move(*user_token));
    if (!xsts) co_return fail(xsts.error());
    // The observer holds its own copy of the handle, as the retries may outlast nothing else.
    LoginRetryObserver observer = [app](std::uint64_t seconds, std::uint32_t attempt, std::uint32_t attempts) {
        emit_login_retry(*app, seconds, attempt, attempts);
    };
    // Passing an observer is what switches the retries on.
    auto login = co_await login_with_xbox(client, xsts->token, xsts->uhs, std::move(observer), std::move(sleep));
    if (!login) co_return fail(login.error());
    auto profile = co_await look_up_profile(client, login->access_token);
    if (!profile) co_return fail(profile.error());
    // The login is given away here, so the profile lookup, which needs its access token, has to
    // come first.
    auto account = signed_in_account(*profile, tokens, std::move(*login));
    // Stored and made active in one hold of the store lock, so no other change slips between.
    auto stored = co_await store_on_blocking_pool(app, std::move(account));
    // The summary is returned only after the store succeeded; a failed store fails the whole
    // sign-in.
    if (!stored) co_return fail(stored.error());
    co_return make_account_summary(profile->id, profile->name);
}

}  // namespace minecraft_login_detail

std::string write_login_retry_payload(const LoginRetryPayload& payload) { return json::write_record_compact(payload); }

std::optional<std::uint64_t> parse_retry_after(std::string_view value) {
    // Bytes from 0x80 up fail this test whether char is signed or not. A date passes it but is
    // dropped later, since parse_unsigned_decimal accepts digits only; " 7 " gives 7.
    const bool visible = std::ranges::all_of(value, [](char c) { return c == '\t' || (c >= 0x20 && c < 0x7f); });
    if (!visible) return std::nullopt;
    const auto first = value.find_first_not_of(" \t");
    // An empty or blank value has no first character, and substr would throw std::out_of_range for
    // npos.
    if (first == std::string_view::npos) return std::nullopt;
    const auto last = value.find_last_not_of(" \t");
    return parse_unsigned_decimal(value.substr(first, last - first + 1));
}

boost::asio::awaitable<Result<MinecraftLoginResponse>> login_with_xbox(core::http::HttpClient client,
                                                                       std::string xsts_token, std::string uhs,
                                                                       LoginRetryObserver on_retry,
                                                                       RetrySleep sleep) {
    namespace detail = minecraft_login_detail;
    // With an observer this is 4: one first try and three retries. If every attempt is refused
    // without a Retry-After, the waits are 5, 15 and 30 seconds, and the fourth refusal is
    // returned as the error.
    const std::uint32_t allowed = on_retry ? login_retries + 1 : 1;
    const std::string identity = fmt::format("XBL3.0 x={};{}", uhs, xsts_token);
    for (std::uint32_t attempt = 1;; ++attempt) {
        auto outcome = co_await detail::attempt_login(client, identity);
        if (auto* result = std::get_if<Result<MinecraftLoginResponse>>(&outcome)) co_return std::move(*result);
        auto& refusal = std::get<detail::Refusal>(outcome);
        // Also protects the on_retry call below: without an observer allowed is 1, so the first
        // refusal returns here and the empty function is never called.
        if (attempt >= allowed) co_return fail(std::move(refusal.message));
        const auto seconds = detail::wait_for(refusal, attempt);
        fmt::print(stdout, "[VO] login_with_xbox 429, retry {}/{} in {}s\n", attempt, login_retries, seconds);
        // stdout may be buffered, so it is flushed to show the line before the wait begins and not
        // after it.
        std::fflush(stdout);
        // Told before the sleep, so a listener can show the wait while it is still running.
        on_retry(seconds, attempt, login_retries);
        const auto duration = std::chrono::seconds(seconds);
        if (sleep) {
            co_await sleep(duration);
        } else {
            co_await detail::timer_sleep(duration);
        }
    }
}

// Only access_token is required. An absent refresh token stays empty here and is filled in by
// signed_in_account. JSON that is not an object ends as a missing access_token.
Result<MinecraftLoginResponse> parse_minecraft_login_response(std::string_view body) {
    auto answer = parse_auth_json(body, "Minecraft login response");
    if (!answer) return fail(answer.error());
    const auto text_member = [&](const char* key) -> std::optional<std::string> {
        if (!answer->is_object()) return std::nullopt;
        const auto found = answer->find(key);
        if (found == answer->end() || !found->is_string()) return std::nullopt;
        return found->get<std::string>();
    };
    auto access_token = text_member("access_token");
    // The body may carry a refresh token beside the fault; it never reaches the message.
    if (!access_token) return fail(fmt::format("Minecraft login missing access_token: {}", mask_token_members(body)));
    return MinecraftLoginResponse{
        .access_token = std::move(*access_token),
        .refresh_token = text_member("refresh_token"),
        .expires_in = answer->is_object() ? minecraft_login_detail::read_expires_in(*answer) : 86400,
    };
}

void emit_login_retry(core::AppHandle& app, std::uint64_t seconds, std::uint32_t attempt, std::uint32_t attempts) {
    const LoginRetryPayload payload{.seconds = seconds, .attempt = attempt, .attempts = attempts};
    static_cast<void>(app.emit(login_retry_event, write_login_retry_payload(payload)));
}

boost::asio::awaitable<std::expected<AccountSummary, LoginFailure>> complete_microsoft_login(
    core::http::HttpClient client, MicrosoftTokens tokens, std::shared_ptr<core::AppHandle> app, RetrySleep sleep) {
    // The chain only borrows the tokens, so they are still whole below if they have to be kept.
    auto summary = co_await minecraft_login_detail::run_sign_in_chain(client, tokens, app, std::move(sleep));
    if (summary) co_return std::move(*summary);
    // Must be worked out before the next statement moves the message away.
    const bool resumable = !is_final_login_error(summary.error());
    LoginFailure failure{.message = std::move(summary.error()), .resumable = resumable};
    // Replaces whatever the slot held. Success and final failures leave the slot untouched, so
    // this function does not clear older tokens from it.
    if (failure.resumable) kept_microsoft_tokens().replace(std::move(tokens));
    co_return std::unexpected(std::move(failure));
}

// The builtin reports overflow without the undefined behaviour of a plain signed addition.
// 1700000000 + 86400 gives 1700086400. A sum can pass the upper end only when expires_in is
// positive and the lower end only when it is negative, so its sign picks the limit.
std::int64_t expiry_after(std::int64_t now, std::int64_t expires_in) {
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(now, expires_in, &sum)) return sum;
    return expires_in > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

}  // namespace ruvo::accounts

#pragma GCC diagnostic pop
