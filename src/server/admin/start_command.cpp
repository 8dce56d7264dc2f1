#include "server/admin/start_command.hpp"

#include "server/admin/server_start.hpp"

namespace ruvo::server {

boost::asio::awaitable<Result<LocalServerStatus>> local_server_start(std::shared_ptr<core::AppHandle> app,
                                                                     LocalServerState& state,
                                                                     hosting::LocalHostingState& hosting) {
    const auto permit = state.try_acquire_operation();
    if (!permit) co_return fail(std::string(busy_with_backup_text));
    // The managed state lives as long as the application; the exit hook keeps a handle to it.
    auto shared_hosting = app->managed_states()->get<hosting::LocalHostingState>();
    if (!shared_hosting) shared_hosting = std::shared_ptr<hosting::LocalHostingState>(std::shared_ptr<void>(), &hosting);
    StartOptions options;
    co_return co_await start_local_server(std::move(app), state, std::move(shared_hosting), std::move(options));
}

}  // namespace ruvo::server
