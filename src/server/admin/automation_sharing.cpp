/*
 * Starts public sharing for the automation, either at once or, after a restart, by polling until
 * the server runs. The delayed path ends in the same start function, so a session begun in the
 * meantime is left alone.
 */
#include "server/admin/automation_sharing.hpp"

#include <chrono>

#include "server/admin/automation_states.hpp"
#include "server/state/server_control.hpp"

namespace ruvo::server {

Result<void> start_sharing_if_idle(std::shared_ptr<core::AppHandle> app, hosting::LocalHostingState& hosting) {
    if (hosting::is_sharing_active(hosting)) return {};
    if (const auto states = app->managed_states()) {
        if (const auto server = states->get<LocalServerState>()) {
            if (auto open = ensure_not_closing(*server); !open) return open;
        }
    }
    auto started = hosting::start_public_sharing(std::move(app), hosting);
    if (!started) return fail(std::move(started.error()));
    return {};
}

boost::asio::awaitable<void> resume_sharing_after_restart(std::shared_ptr<core::AppHandle> app,
                                                          std::shared_ptr<AutomationClock> clock) {
    auto states = automation_states(*app);
    if (!states) co_return;
    // Refers into states, whose shared pointer keeps the server state alive across the sleeps
    // below.
    LocalServerState& server = *states->server;
    for (int check = 1; check <= resume_sharing_checks; ++check) {
        if (server.closing->load()) co_return;
        if (!server.data->lock()->busy) co_return;  // no process left: the start failed
        if (is_server_running(server)) {
            (void)start_sharing_if_idle(app, *states->hosting);
            co_return;
        }
        // The last check is not followed by a sleep, so 180 checks span at most 179 one-second
        // waits.
        if (check < resume_sharing_checks) co_await clock->sleep(std::chrono::seconds(1));
    }
}

}  // namespace ruvo::server
