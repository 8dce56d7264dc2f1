/*
 * Renews the Minecraft tokens of stored accounts and writes them back without overwriting what
 * changed meanwhile. The background loop and the on-demand entry both reach renew_minecraft_token
 * through refresh_account_session, which picks the active account. Holding renewal_lock from load
 * to save, that function works on a copy of the stored record: refresh_minecraft_tokens changes
 * the copy, and save_renewed_account compares the store with the record as first read before
 * copying the new values in. The lock and the table of pauses are shared by the whole process;
 * store reads and writes go through await_blocking.
 */
#include "accounts/session_refresh.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <limits>
#include <utility>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "accounts/account_store.hpp"
#include "accounts/microsoft_refresh.hpp"
#include "accounts/xbox_auth.hpp"
#include "core/app_handle.hpp"
#include "core/http/clients.hpp"
#include "core/http/endpoints.hpp"
#include "core/runtime_asio.hpp"

// g++ 12 takes Asio's recycled coroutine frames for a mismatched new/delete pair; they match.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace ruvo::accounts {
namespace session_refresh_detail {

namespace http = core::http;

// Unix seconds plus a span, held at the ends of the i64 range.
std::int64_t saturating_add(std::int64_t at, std::int64_t span) {
    // A sum can only overflow in the direction of `span`, so its sign picks the end: 10 below the
    // maximum plus 300 gives the maximum, not a negative time that would read as long past.
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(at, span, &sum)) return sum;
    return span > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// The Minecraft services refresh with the stored Minecraft tokens; any failure is only a
// reason to go on with the Microsoft path, so it carries no text.
boost::asio::awaitable<std::optional<MinecraftLoginResponse>> minecraft_services_refresh(const http::HttpClient& client,
                                                                                        const StoredAccount& account) {
    // A failed send, a refusing status and an unreadable answer all end in nullopt. `client` and
    // `account` are references held across this wait, so the caller must keep both alive until the
    // coroutine is done.
    auto response = co_await send_sign_in_request(client, minecraft_services_refresh_request(account));
    if (!response || !response->is_success()) co_return std::nullopt;
    auto answer = parse_minecraft_login_response(answer_body_text(*response));
    if (!answer) co_return std::nullopt;
    co_return std::move(*answer);
}

// The shared end of both renewal paths. An answer without a refresh token leaves the account's
// earlier one in place. `now` was read before the requests went out, so the time spent on the
// network is not added to the token's life.
void take_login(StoredAccount& account, MinecraftLoginResponse login, std::int64_t now) {
    account.mc_access_token = std::move(login.access_token);
    if (login.refresh_token) account.mc_refresh_token = std::move(*login.refresh_token);
    account.expires_at = expiry_after(now, login.expires_in);
}

// The Microsoft refresh and the whole Xbox chain, without retries.
boost::asio::awaitable<Result<void>> microsoft_path(const http::HttpClient& client, StoredAccount& account,
                                                    std::int64_t now) {
    // Each answer supplies the input of the next request: Microsoft access token, Xbox user token,
    // XSTS token with its user hash, Minecraft login. The first failure ends the chain with its
    // own text, and the Minecraft tokens and expiry change only after the last step has succeeded.
    auto microsoft = co_await refresh_microsoft_token(client, account.msa_refresh_token);
    if (!microsoft) co_return fail(std::move(microsoft.error()));
    account.msa_refresh_token = std::move(microsoft->refresh_token);
    auto user_token = co_await authenticate_xbox_live(client, std::move(microsoft->access_token));
    if (!user_token) co_return fail(std::move(user_token.error()));
    auto xsts = co_await authorize_xsts(client, std::move(*user_token));
    if (!xsts) co_return fail(std::move(xsts.error()));
    auto login = co_await login_with_xbox(client, std::move(xsts->token), std::move(xsts->uhs));
    if (!login) co_return fail(std::move(login.error()));
    take_login(account, std::move(*login), now);
    co_return Result<void>{};
}

// Tells whether the stored record is still the one a renewal began with. The expiry is left out,
// so a difference there alone does not discard a renewal. A new token field would have to be
// compared here and copied in save_renewed_account as well, or a change to it would go unnoticed.
bool holds_same_tokens(const StoredAccount& stored, const StoredAccount& started_from) {
    return stored.msa_refresh_token == started_from.msa_refresh_token &&
           stored.mc_access_token == started_from.mc_access_token &&
           stored.mc_refresh_token == started_from.mc_refresh_token && stored.unopened == started_from.unopened;
}

// Writes the renewed tokens into the account as the store holds it now, under the store lock:
// only that account's token fields and expiry, and only while it still holds the tokens the
// renewal started from. Anything else changed meanwhile (removed, signed in again) wins.
void save_renewed_account(const core::AppHandle* app, const StoredAccount& started_from, const StoredAccount& renewed) {
    // Sets a deliberate stop apart from a store error: only the latter is logged below.
    bool outdated = false;
    auto saved = change_account_store(app, [&](AccountStore& store) -> Result<void> {
        const auto found = std::ranges::find(store.accounts, renewed.id, &StoredAccount::id);
        if (found == store.accounts.end() || !holds_same_tokens(*found, started_from)) {
            outdated = true;
            return fail("The account changed during its renewal.");
        }
        // Copied field by field, because assigning the whole of `renewed` would also put back its
        // other fields as they were before the network wait.
        found->msa_refresh_token = renewed.msa_refresh_token;
        found->mc_access_token = renewed.mc_access_token;
        found->mc_refresh_token = renewed.mc_refresh_token;
        found->expires_at = renewed.expires_at;
        return {};
    });
    if (!saved && !outdated) fmt::print(stderr, "[VO] Saving renewed account token failed: {}\n", saved.error());
}

// Not coroutines, so the jobs' lambdas never become part of a coroutine frame.
boost::asio::awaitable<Result<AccountStore>> load_store_on_blocking_pool(std::shared_ptr<core::AppHandle> app) {
    // The job holds its own reference to the handle, so the raw pointer stays valid until the load
    // is done.
    return core::await_blocking([app = std::move(app)] { return load_account_store(app.get()); });
}

boost::asio::awaitable<bool> save_renewed_on_blocking_pool(std::shared_ptr<core::AppHandle> app,
                                                          StoredAccount started_from, StoredAccount renewed) {
    // Both records are moved into the job, which then depends on nothing in the waiting
    // coroutine's frame.
    return core::await_blocking([app = std::move(app), started_from = std::move(started_from),
                                 renewed = std::move(renewed)] {
        save_renewed_account(app.get(), started_from, renewed);
        // Says only that the job ran; save_renewed_account reports its own failures.
        return true;
    });
}

// The timer lives in this coroutine's frame and so outlasts the wait. With use_awaitable a
// cancelled or failed wait throws, and since the loop sleeps outside its try block, that would end
// the loop.
boost::asio::awaitable<void> timer_sleep(std::chrono::seconds duration) {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
    timer.expires_after(duration);
    co_await timer.async_wait(boost::asio::use_awaitable);
}

}  // namespace session_refresh_detail

core::http::Request minecraft_services_refresh_request(const StoredAccount& account) {
    core::http::Request request{.method = "POST",
                                .url = core::http::endpoints().minecraft_services + "/authentication/refresh"};
    request.headers.add("Content-Type", "application/json");
    // ordered_json keeps the members in the order written here, where plain json would sort them.
    const nlohmann::ordered_json body{{"accessToken", account.mc_access_token},
                                      {"refreshToken", account.mc_refresh_token}};
    // The replace handler turns invalid UTF-8 in a token into replacement characters; the default
    // one would throw.
    request.body = body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return request;
}

// The background task's margin is wider than its interval, so several passes fall due before the
// other modes would act. With 3000 seconds left, Periodic renews while Launch and OnDemand still
// leave the token alone.
std::int64_t renewal_margin(RenewalMode mode) {
    return mode == RenewalMode::Periodic ? PERIODIC_RENEWAL_MARGIN_SECONDS : RENEWAL_MARGIN_SECONDS;
}

std::int64_t unix_now(const UnixClock& clock) {
    if (clock) return clock();
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The result is negative once the token has expired: 1000 - 1300 gives -300, which is below either
// margin and so counts as due. On overflow the larger operand decides which end of the range is
// returned.
std::int64_t seconds_left(std::int64_t expires_at, std::int64_t now) {
    std::int64_t left = 0;
    if (!__builtin_sub_overflow(expires_at, now, &left)) return left;
    return expires_at > now ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// Both live until the process ends: renewals on runtime threads may still use them while the
// static objects of the exit are destroyed.
core::AsyncLock& renewal_lock() {
    static auto* lock = new core::AsyncLock;
    return *lock;
}

void RenewalPauses::set(std::string_view account_id, std::optional<std::int64_t> until) {
    std::lock_guard lock(mutex_);
    if (!until) {
        // The map's transparent comparison finds a string_view without building a string. Erasing
        // goes through the iterator, and an account without a pause is left as it is.
        if (const auto found = until_.find(account_id); found != until_.end()) until_.erase(found);
        return;
    }
    until_.insert_or_assign(std::string(account_id), *until);
}

// The end is exclusive: a pause until 1300 still holds at 1299 and is over at 1300. Nothing
// removes an entry when its time passes; it merely stops counting.
bool RenewalPauses::is_paused(std::string_view account_id, std::int64_t now) const {
    std::lock_guard lock(mutex_);
    const auto found = until_.find(account_id);
    return found != until_.end() && now < found->second;
}

// Gives the stored time even when it has already passed, so a value here does not mean that the
// account is paused now.
std::optional<std::int64_t> RenewalPauses::until(std::string_view account_id) const {
    std::lock_guard lock(mutex_);
    const auto found = until_.find(account_id);
    if (found == until_.end()) return std::nullopt;
    return found->second;
}

void RenewalPauses::clear() {
    std::lock_guard lock(mutex_);
    until_.clear();
}

// The table behind set_renewal_pause and is_renewal_paused. It is kept in memory only, so a
// restart begins without pauses.
RenewalPauses& renewal_pauses() {
    static auto* pauses = new RenewalPauses;
    return *pauses;
}

void set_renewal_pause(std::string_view account_id, std::optional<std::int64_t> until) {
    renewal_pauses().set(account_id, until);
}

bool is_renewal_paused(std::string_view account_id, std::int64_t now) {
    return renewal_pauses().is_paused(account_id, now);
}

std::string unopened_sign_in_text(std::string_view username) {
    return fmt::format(
        "The saved sign-in for {} can only be used on the PC and Windows account where it was created. Please sign "
        "in again.",
        username);
}

boost::asio::awaitable<Result<void>> refresh_minecraft_tokens(core::http::HttpClient client, StoredAccount& account,
                                                              std::int64_t margin, UnixClock clock) {
    namespace detail = session_refresh_detail;
    const std::int64_t now = unix_now(clock);
    // Exactly `margin` seconds left is already due: with a margin of 300, a token with 301 seconds
    // left is kept and one with 300 is renewed.
    if (seconds_left(account.expires_at, now) > margin) co_return Result<void>{};
    // One refresh token is enough to go on; only with neither is there nothing to renew with, and
    // no request is sent.
    if (account.msa_refresh_token.empty() && account.mc_refresh_token.empty()) {
        co_return fail(unopened_sign_in_text(account.username));
    }
    if (auto renewed = co_await detail::minecraft_services_refresh(client, account)) {
        detail::take_login(account, std::move(*renewed), now);
        co_return Result<void>{};
    }
    co_return co_await detail::microsoft_path(client, account, now);
}

boost::asio::awaitable<void> renew_minecraft_token(std::shared_ptr<core::AppHandle> app, std::string account_id,
                                                   RenewalMode mode, UnixClock clock) {
    namespace detail = session_refresh_detail;
    const std::int64_t margin = renewal_margin(mode);
    // Taken before the store is read. A caller that waited here then loads what the previous
    // renewal saved, finds the token fresh and leaves; reading first would make it renew again
    // with tokens already replaced.
    auto held = co_await renewal_lock().lock();
    auto store = co_await detail::load_store_on_blocking_pool(app);
    if (!store) co_return;
    const auto found = std::ranges::find(store->accounts, account_id, &StoredAccount::id);
    if (found == store->accounts.end()) co_return;
    // One copy stays untouched as the mark to compare with, while the other is changed by the
    // refresh.
    const StoredAccount started_from = *found;
    StoredAccount account = *found;
    const std::int64_t now = unix_now(clock);
    if (seconds_left(account.expires_at, now) > margin) co_return;
    // Checked inside the lock, so a caller that queued behind a failing renewal sees the pause
    // that failure has just set.
    if (mode != RenewalMode::Launch && is_renewal_paused(account_id, now)) co_return;

    auto refreshed = co_await refresh_minecraft_tokens(core::http::shared_http_client(), account, margin, clock);
    if (!refreshed) {
        fmt::print(stderr, "[VO] Renewing Minecraft token failed, pausing {}s: {}\n", RENEWAL_PAUSE_SECONDS,
                   refreshed.error());
        // Counted from the time read before the requests: a renewal begun at 1000 pauses until
        // 1300, however long its requests took.
        set_renewal_pause(account_id, detail::saturating_add(now, RENEWAL_PAUSE_SECONDS));
        co_return;
    }
    // A success lifts the pause early, which matters for Launch, as that mode gets here in spite
    // of one.
    set_renewal_pause(account_id, std::nullopt);
    // A token that was fresh enough after all changed nothing.
    if (account == started_from) co_return;
    // Awaited while `held` is still in scope, so the next renewal cannot load the store before
    // this save has ended.
    co_await detail::save_renewed_on_blocking_pool(std::move(app), started_from, std::move(account));
}

boost::asio::awaitable<void> refresh_account_session(std::shared_ptr<core::AppHandle> app, RenewalMode mode,
                                                     UnixClock clock) {
    // This load only finds the active id and runs outside the renewal lock. renew_minecraft_token
    // loads the store again under the lock, so nothing else from this copy is used, and a switch
    // after this point does not change which account is renewed.
    auto store = co_await session_refresh_detail::load_store_on_blocking_pool(app);
    if (!store || !store->active_account_id) co_return;
    co_await renew_minecraft_token(std::move(app), *store->active_account_id, mode, std::move(clock));
}

boost::asio::awaitable<void> renew_account_tokens(std::shared_ptr<core::AppHandle> app) {
    co_await refresh_account_session(std::move(app), RenewalMode::OnDemand);
}

boost::asio::awaitable<void> renew_tokens_periodically(std::shared_ptr<core::AppHandle> app,
                                                       SessionRefreshOptions options) {
    for (;;) {
        // The first pass comes one interval after the start; a renewal's own time adds to it.
        if (options.sleep) {
            co_await options.sleep(options.interval);
        } else {
            co_await session_refresh_detail::timer_sleep(options.interval);
        }
        // One failed pass must not end the renewals for the rest of the run.
        try {
            // `app` is copied into each pass, not moved, because the next round needs it again.
            if (options.pass) {
                co_await options.pass(app);
            } else {
                co_await refresh_account_session(app, RenewalMode::Periodic);
            }
        } catch (const std::exception& e) {
            fmt::print(stderr, "[RUVO] Token renewal failed: {}\n", e.what());
        }
    }
}

void spawn_session_refresh(std::shared_ptr<core::AppHandle> app, SessionRefreshOptions options) {
    // Both arguments are moved into the coroutine's by-value parameters, so the task refers to
    // nothing of the caller's after this returns.
    core::spawn_awaitable(renew_tokens_periodically(std::move(app), std::move(options)));
}

}  // namespace ruvo::accounts

#pragma GCC diagnostic pop
