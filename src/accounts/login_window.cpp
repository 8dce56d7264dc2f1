/*
 * Opens and cancels the window in which the user signs in with Microsoft. A start first gets rid
 * of a leftover window, then drops kept tokens, makes a new LoginSession current and opens the
 * window on the blocking pool. The window's handlers share that session and write its outcome,
 * which the poll later reads through OAuthState. A start returns once the window is open and does
 * not wait for the user.
 */
#include "accounts/login_window.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "accounts/microsoft_tokens.hpp"
#include "core/runtime_asio.hpp"
#include "core/text/percent.hpp"

// g++ 12 takes Asio's recycled coroutine frames (from aligned_alloc, freed by the frame's own
// operator delete) for a mismatched pair; the pair is Asio's own and matches.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace ruvo::accounts {
namespace login_window_detail {

constexpr std::string_view still_closing_text = "The previous sign-in window is still closing. Try again in a moment.";

// Suspends the coroutine on its own executor instead of blocking a thread, so other work goes on
// between two looks for the window.
boost::asio::awaitable<void> sleep_on_timer(std::chrono::milliseconds duration) {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
    timer.expires_after(duration);
    co_await timer.async_wait(boost::asio::use_awaitable);
}

// True once no window holds the sign-in label; false when one still does at the deadline.
boost::asio::awaitable<bool> leftover_window_gone(core::AppHandle& app, LeftoverWindowWait wait) {
    auto leftover = app.find_window(SIGN_IN_WINDOW_LABEL);
    if (!leftover) co_return true;
    (void)leftover->destroy();
    // Lets go of our own handle, so this coroutine does not hold on to the window it is waiting to
    // see gone.
    leftover.reset();
    const auto deadline = std::chrono::steady_clock::now() + wait.limit;
    // The window is looked up before the deadline is tested, so one that vanished during the last
    // sleep still counts as gone. With the default 25 ms and 3000 ms this makes about 120 looks at
    // most.
    while (app.find_window(SIGN_IN_WINDOW_LABEL)) {
        if (std::chrono::steady_clock::now() >= deadline) co_return false;
        co_await sleep_on_timer(wait.poll);
    }
    co_return true;
}

// The shell opens windows on its main thread and waits for it, so not on a task worker. Not a
// coroutine: the job's lambda never becomes part of a coroutine frame.
boost::asio::awaitable<Result<std::shared_ptr<core::WindowHandle>>> open_on_blocking_pool(std::shared_ptr<core::AppHandle> app,
                                                                                       core::WebWindowSettings settings) {
    return core::await_blocking(
        [app = std::move(app), settings = std::move(settings)]() mutable { return app->open_web_window(std::move(settings)); });
}

}  // namespace login_window_detail

// response_type=code makes Microsoft send back the "code" pair that the redirect handler looks
// for. The redirect and scope are encoded because reserved characters in them would otherwise
// break up the query.
std::string microsoft_authorize_address() {
    return fmt::format("{}?client_id={}&response_type=code&redirect_uri={}&scope={}&lw=1&fl=dob,easi2&xsup=1&nopa=2",
                       microsoft_authorize_url(), MICROSOFT_CLIENT_ID, core::percent_encode(MICROSOFT_REDIRECT_URI),
                       core::percent_encode(MICROSOFT_SCOPE));
}

// Each handler holds its own share of the session, so a late window event still finds a live
// object after the state has dropped or replaced the attempt. It then writes to its own attempt
// and cannot touch a newer one.
core::WebWindowSettings sign_in_window_settings(std::shared_ptr<LoginSession> session, std::weak_ptr<core::AppHandle> app,
                                                std::string url) {
    core::WebWindowSettings settings;
    settings.label = std::string(SIGN_IN_WINDOW_LABEL);
    settings.url = std::move(url);
    settings.title = "Sign in with Microsoft";
    settings.width = 520;
    settings.height = 720;
    settings.center = true;
    settings.resizable = false;
    settings.maximizable = false;
    settings.decorations = true;
    settings.always_on_top = true;
    settings.incognito = true;
    // The result decides whether the page loads: true lets the navigation go on, false stops it.
    settings.on_navigation = [session, app](std::string_view target) {
        const auto alive = app.lock();
        if (!alive) return false;  // the application is ending: nothing more loads
        return on_login_redirect(*session, *alive, target);
    };
    settings.on_event = [session](core::WindowEventKind event) { on_login_window_closed(*session, event); };
    settings.on_load_failed = [session, app](std::string_view reason) {
        if (const auto alive = app.lock()) on_login_page_failed(*session, *alive, reason);
    };
    return settings;
}

boost::asio::awaitable<Result<LoginStarted>> start_microsoft_login(std::shared_ptr<core::AppHandle> app, OAuthState& state) {
    return start_microsoft_login_with(std::move(app), state, {});
}

// Uses `state` after the first suspension, so the caller must keep it alive until the awaitable
// has finished.
boost::asio::awaitable<Result<LoginStarted>> start_microsoft_login_with(std::shared_ptr<core::AppHandle> app,
                                                                        OAuthState& state, LeftoverWindowWait wait) {
    // Comes before any change: when the old window does not go in time, the kept tokens and the
    // current attempt are left as they were.
    if (!co_await login_window_detail::leftover_window_gone(*app, wait)) {
        co_return fail(std::string(login_window_detail::still_closing_text));
    }
    kept_microsoft_tokens().clear();
    auto session = std::make_shared<LoginSession>();
    // Made current before the window opens, so a poll arriving meanwhile finds a pending attempt
    // and not a missing one.
    state.replace(session);
    // `app` is copied, not moved, because the settings in the same call also read it and the order
    // of arguments is unspecified.
    auto opened = co_await login_window_detail::open_on_blocking_pool(app, sign_in_window_settings(session, app, microsoft_authorize_address()));
    if (!opened) co_return fail(fmt::format("Could not open sign-in window: {}", opened.error()));
    co_return LoginStarted{};
}

// After this a poll reports that no sign-in is in progress. A destroy event arriving later does no
// harm, since the handler's session outlives the state's.
void cancel_microsoft_login(core::AppHandle& app, OAuthState& state) {
    if (const auto window = app.find_window(SIGN_IN_WINDOW_LABEL)) (void)window->destroy();
    state.clear();
}

}  // namespace ruvo::accounts

#pragma GCC diagnostic pop
