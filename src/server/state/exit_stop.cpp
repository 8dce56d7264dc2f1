#include "server/state/exit_stop.hpp"

#include <algorithm>
#include <memory>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/runtime_asio.hpp"

namespace ruvo::server {

namespace {

// Polls the process itself rather than the state, so an operation that holds the permit
// cannot keep the application from exiting past the limit.
boost::asio::awaitable<void> wait_for_server_stop(std::weak_ptr<core::AppHandle> app, std::shared_ptr<ServerProcess> process,
                                                  StopWaitTimes times) {
    const auto deadline = std::chrono::steady_clock::now() + times.limit;
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
    while (process->running() && std::chrono::steady_clock::now() < deadline) {
        timer.expires_at(std::min(std::chrono::steady_clock::now() + times.poll, deadline));
        co_await timer.async_wait(boost::asio::use_awaitable);
    }
    if (const auto alive = app.lock()) alive->request_exit(0);
}

}  // namespace

bool stop_local_server_on_exit(const std::shared_ptr<core::AppHandle>& app, LocalServerState& server, hosting::LocalHostingState& hosting,
                               StopWaitTimes times) {
    if (!server.begin_closing()) return false;
    hosting::stop_public_sharing(hosting);
    std::shared_ptr<ServerProcess> process;
    {
        auto operation = server.begin_operation();
        if (operation->process && operation->process->running()) process = operation->process;
    }
    if (!process) return false;
    static_cast<void>(process->request_stop());
    core::spawn_awaitable(wait_for_server_stop(app, std::move(process), times));
    return true;
}

}  // namespace ruvo::server
