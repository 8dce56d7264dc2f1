#include "server/admin/backup_commands.hpp"

#include <exception>
#include <utility>

#include <fmt/format.h>

#include "core/runtime_asio.hpp"
#include "server/admin/automation_backup.hpp"
#include "server/admin/automation_states.hpp"
#include "server/state/local_server_dir.hpp"
#include "server/state/server_control.hpp"
#include "server/worlds/backup_list.hpp"
#include "server/worlds/restore_backup.hpp"

namespace ruvo::server {
namespace {

// Not coroutines: g++ 12 destroys a temporary among the arguments of an awaited call twice, so
// the jobs' lambdas are made here and only the awaitables are awaited.
boost::asio::awaitable<Result<std::vector<Backup>>> list_job(std::filesystem::path dir) {
    return core::await_blocking([dir] { return list_backups(dir); });
}

boost::asio::awaitable<Result<void>> restore_job(LocalServerState server, std::filesystem::path dir, std::string id) {
    return core::await_blocking([server, dir, id]() mutable { return restore_backup(server, dir, id); });
}

std::string file_job_failure_text(const std::exception& failure) {
    return fmt::format("The backup job could not be finished: {}", failure.what());
}

}  // namespace

boost::asio::awaitable<Result<void>> local_server_backup(std::shared_ptr<core::AppHandle> app) {
    // Built as the very type the coroutine takes: g++ 12 may destroy a converted one twice.
    std::optional<std::string> label(manual_backup_label);
    AutomationRun run;
    co_return co_await run_consistent_backup(std::move(app), std::move(label), std::move(run));
}

boost::asio::awaitable<Result<std::vector<Backup>>> local_server_backups(std::shared_ptr<core::AppHandle> app) {
    auto dir = local_server_dir(*app);
    if (!dir) co_return fail(std::move(dir.error()));
    try {
        co_return co_await list_job(*dir);
    } catch (const std::exception& failure) {
        co_return fail(file_job_failure_text(failure));
    }
}

boost::asio::awaitable<Result<void>> local_server_restore(std::shared_ptr<core::AppHandle> app, std::string id) {
    auto states = automation_states(*app);
    if (!states) co_return fail(std::move(states.error()));
    LocalServerState& server = *states->server;
    if (auto open = ensure_not_closing(server); !open) co_return open;
    // Declared in this order so that they go in the other: the server's permit first.
    auto automation_permit = states->automation->runs.try_lock();
    if (!automation_permit.owns_lock()) co_return fail(std::string(automation_busy_text));
    const auto server_permit = server.try_acquire_operation();
    if (!server_permit) co_return fail(std::string(server_busy_text));
    if (server.data->lock()->busy) co_return fail(std::string(stop_before_restore_text));
    auto dir = local_server_dir(*app);
    if (!dir) co_return fail(std::move(dir.error()));
    hosting::stop_public_sharing(*states->hosting);
    try {
        co_return co_await restore_job(server, *dir, id);
    } catch (const std::exception& failure) {
        co_return fail(file_job_failure_text(failure));
    }
}

}  // namespace ruvo::server
