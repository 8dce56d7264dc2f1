/*
 * Holds back an application exit while the local server is busy. The closing flag is set first,
 * then sharing is stopped, and only a busy server gets a stop request and a waiting task. That
 * task ends by asking the app to exit, whether the server came free or the time limit ran out.
 */
#include "server/state/exit_stop.hpp"

#include <algorithm>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/runtime_asio.hpp"
#include "hosting/local_hosting_state.hpp"
#include "server/state/local_server_state.hpp"
#include "server/state/server_control.hpp"

namespace ruvo::server {

namespace {

// Keeps asking for a stop until one is queued: a start that was past its last closing check
// attaches its process only after the hook's first request found nothing to stop.
void ask_to_stop_until_queued(LocalServerState& server, bool& queued) {
    if (!queued) queued = request_server_stop(server).has_value();
}

boost::asio::awaitable<void> wait_until_server_free(std::weak_ptr<core::AppHandle> app,
                                                    std::shared_ptr<LocalServerState> server, bool queued,
                                                    StopWaitTimes times) {
    const auto deadline = std::chrono::steady_clock::now() + times.limit;
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
    // The lock is a temporary that ends with this condition, so it isn't held during the stop
    // request or the timer wait.
    while (server->data->lock()->busy && std::chrono::steady_clock::now() < deadline) {
        ask_to_stop_until_queued(*server, queued);
        // The last sleep is cut to the deadline: with 50 ms left and a poll of 100 ms it lasts 50
        // ms.
        timer.expires_at(std::min(std::chrono::steady_clock::now() + times.poll, deadline));
        co_await timer.async_wait(boost::asio::use_awaitable);
    }
    if (const auto alive = app.lock()) alive->request_exit(0);
}

}  // namespace

bool stop_local_server_on_exit(const std::shared_ptr<core::AppHandle>& app, StopWaitTimes times) {
    const auto states = app->managed_states();
    auto server = states->get<LocalServerState>();
    if (!server) return false;
    // The exchange lets just one caller through, even when two exit requests come at once.
    if (server->closing->exchange(true)) return false;
    if (const auto hosting = states->get<hosting::LocalHostingState>()) hosting::stop_public_sharing(*hosting);
    if (!server->data->lock()->busy) return false;
    bool queued = false;
    ask_to_stop_until_queued(*server, queued);
    core::spawn_awaitable(wait_until_server_free(app, std::move(server), queued, times));
    return true;
}

}  // namespace ruvo::server
