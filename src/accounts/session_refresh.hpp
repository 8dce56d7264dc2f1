#pragma once
// Renewal of the stored accounts' Minecraft tokens: before a launch, before a hosting session
// join, on demand when the account list is shown, and every ten minutes in the background. One
// renewal runs at a time (renewal_lock); a failed one pauses its account for 300 seconds.
//
// A renewal tries the Minecraft services refresh first and, when that fails in any way, the
// Microsoft refresh followed by Xbox Live, XSTS and the Minecraft login (no retries). Its result
// is saved into the account only while the account still holds the tokens it started from, so
// a removal, a new sign-in or a switch that happened during the network wait is never undone.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "accounts/account_records.hpp"
#include "accounts/minecraft_login.hpp"
#include "core/async_lock.hpp"
#include "core/http/client.hpp"
#include "core/result.hpp"

namespace ruvo::core {
class AppHandle;
}

namespace ruvo::accounts {

// Who asks for a renewal, which sets how close to its expiry a token is renewed.
enum class RenewalMode : std::uint8_t {
    OnDemand = 0,  // list_accounts, local hosting: 300 s, honours pauses
    Launch = 1,    // the game launch: 300 s, ignores pauses
    Periodic = 2,  // the background task: 3600 s, honours pauses
};

inline constexpr std::int64_t RENEWAL_MARGIN_SECONDS = 300;
inline constexpr std::int64_t PERIODIC_RENEWAL_MARGIN_SECONDS = 3600;
inline constexpr std::int64_t RENEWAL_PAUSE_SECONDS = 300;
inline constexpr std::int64_t RENEWAL_INTERVAL_SECONDS = 600;

std::int64_t renewal_margin(RenewalMode mode);

// The current Unix second; empty: the system clock.
using UnixClock = std::function<std::int64_t()>;
std::int64_t unix_now(const UnixClock& clock);

// expires_at - now, held at the ends of the i64 range instead of wrapping.
std::int64_t seconds_left(std::int64_t expires_at, std::int64_t now);

// Renewals of all accounts and callers, one after another; held across the network requests.
core::AsyncLock& renewal_lock();

// Account id to the Unix second until which renewals other than Launch skip it.
class RenewalPauses {
public:
    void set(std::string_view account_id, std::optional<std::int64_t> until);
    bool is_paused(std::string_view account_id, std::int64_t now) const;
    std::optional<std::int64_t> until(std::string_view account_id) const;
    void clear();  // tests

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::int64_t, std::less<>> until_;
};
RenewalPauses& renewal_pauses();

// With a time: pauses the account until then (replacing an older pause); without: unpauses.
void set_renewal_pause(std::string_view account_id, std::optional<std::int64_t> until);
// True while now is before the pause's time.
bool is_renewal_paused(std::string_view account_id, std::int64_t now);

// The saved-sign-in text of an account whose refresh tokens are both empty.
std::string unopened_sign_in_text(std::string_view username);

// The Minecraft services refresh with the account's stored Minecraft tokens, empty ones too.
core::http::Request minecraft_services_refresh_request(const StoredAccount& account);

// New tokens for `account`, written into it in memory (nothing is stored) when it runs out
// within `margin` seconds. `account` must outlive the await.
boost::asio::awaitable<Result<void>> refresh_minecraft_tokens(core::http::HttpClient client, StoredAccount& account,
                                                              std::int64_t margin, UnixClock clock = {});

// Renews the account with this id when it is due (and, unless Launch, not paused); saves a
// success, logs and pauses a failure. Never fails towards the caller.
boost::asio::awaitable<void> renew_minecraft_token(std::shared_ptr<core::AppHandle> app, std::string account_id,
                                                   RenewalMode mode, UnixClock clock = {});

// Renews the account that is active when it starts.
boost::asio::awaitable<void> refresh_account_session(std::shared_ptr<core::AppHandle> app, RenewalMode mode,
                                                     UnixClock clock = {});

// Local hosting's renewal before each session join: refresh_account_session(OnDemand), awaited.
boost::asio::awaitable<void> renew_account_tokens(std::shared_ptr<core::AppHandle> app);

// One pass of the background task.
using RenewalPass = std::function<boost::asio::awaitable<void>(std::shared_ptr<core::AppHandle>)>;

struct SessionRefreshOptions {
    std::chrono::seconds interval{RENEWAL_INTERVAL_SECONDS};
    // How the task waits between passes; empty: an asynchronous timer.
    RetrySleep sleep;
    // Empty: refresh_account_session(app, Periodic).
    RenewalPass pass;
};

// Forever: wait the interval, then one pass. A pass that throws is reported and the loop goes on.
boost::asio::awaitable<void> renew_tokens_periodically(std::shared_ptr<core::AppHandle> app,
                                                       SessionRefreshOptions options = {});

// Starts renew_tokens_periodically on the runtime and returns at once; the task keeps `app`.
void spawn_session_refresh(std::shared_ptr<core::AppHandle> app, SessionRefreshOptions options = {});

}  // namespace ruvo::accounts
