/*
 * Brings the existing server overview window forward, or creates it from the stored configuration.
 * The coroutine fetches the managed states, waits for the `opening` lock, then sends the window
 * work to the blocking pool and waits for its result. The lock spans both the search for a window
 * and its creation, which keeps two requests from each finding none and making two.
 */
#include "server/state/overview_open.hpp"

#include "core/runtime_asio.hpp"
#include "server/config/server_config.hpp"
#include "server/state/local_server_dir.hpp"
#include "server/state/local_server_state.hpp"
#include "server/state/overview_state.hpp"
#include "server/state/overview_window.hpp"
#include "server/state/server_control.hpp"

namespace ruvo::server {

namespace {

// Window requests wait for the window thread, so they run on the blocking pool. Not a
// coroutine: g++ 12 mishandles a lambda made inside a co_await expression.
Result<void> open_overview_now(core::AppHandle& app, const LocalServerState& server, bool focus) {
    // Used here up front and again just before a new window shows, since a shutdown may begin in
    // between. Capturing by reference works because both uses end before this function returns.
    const ClosingCheck closing = [&server] { return ensure_not_closing(server); };
    if (auto open = closing(); !open) return open;
    // This returns before the configuration is read, so an unreadable one cannot stop an open
    // window from coming forward.
    if (auto existing = app.find_window(overview_window_label)) return bring_overview_forward(*existing, focus);
    auto dir = local_server_dir(app);
    if (!dir) return fail(std::move(dir.error()));
    auto config = load_server_config(*dir);
    if (!config) return fail(std::move(config.error()));
    return create_overview_window(app, config->name, focus, closing);
}

boost::asio::awaitable<Result<void>> open_on_pool(std::shared_ptr<core::AppHandle> app,
                                                  std::shared_ptr<LocalServerState> server, bool focus) {
    // The closure owns both pointers, which keeps the app and the state alive for the call on the
    // pool thread.
    return core::await_blocking([app = std::move(app), server = std::move(server), focus] {
        return open_overview_now(*app, *server, focus);
    });
}

}  // namespace

boost::asio::awaitable<Result<void>> open_server_overview(std::shared_ptr<core::AppHandle> app, bool focus) {
    const auto states = app->managed_states();
    const auto overview = states->get<OverviewState>();
    const auto server = states->get<LocalServerState>();
    if (!overview || !server) co_return fail("The local server is not available in this window.");
    auto held = co_await overview->opening.lock();
    auto opened = co_await open_on_pool(app, server, focus);
    co_return opened;
}

boost::asio::awaitable<Result<void>> local_server_open_overview(std::shared_ptr<core::AppHandle> app) {
    return open_server_overview(std::move(app), true);
}

}  // namespace ruvo::server
