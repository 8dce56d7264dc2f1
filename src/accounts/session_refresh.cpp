#include "accounts/session_refresh.hpp"

#include <exception>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <fmt/format.h>

#include "core/runtime_asio.hpp"

namespace ruvo::accounts {

namespace {

// A timer rather than a sleeping thread, so the loop holds no runtime worker while it waits.
boost::asio::awaitable<void> renew_tokens_periodically(core::AppHandle& app, std::chrono::milliseconds period,
                                                       TokenRenewal renew) {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
    for (;;) {
        timer.expires_after(period);
        co_await timer.async_wait(boost::asio::use_awaitable);
        // One failed pass must not end the renewals for the rest of the run.
        try {
            renew(app);
        } catch (const std::exception& e) {
            fmt::print(stderr, "[RUVO] Token renewal failed: {}\n", e.what());
        }
    }
}

}  // namespace

void refresh_account_session(core::AppHandle&, RenewalMode) {}

void spawn_session_refresh(core::AppHandle& app, std::chrono::milliseconds period, TokenRenewal renew) {
    core::spawn_awaitable(renew_tokens_periodically(app, period, std::move(renew)));
}

}  // namespace ruvo::accounts
