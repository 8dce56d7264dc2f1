/*
 * Runs one backup or restart as a single coroutine under two locks: note what was running and
 * shared, stop, back up when there is a label, then start again. Whether the server comes back
 * depends on where a run fails. An error while stopping, or an exception from the backup job, ends
 * the run with no restart, while an error the backup itself returns is kept until the server has
 * been started. The state handles are shared with the rest of the application, which can cancel
 * the restart through the generation counter.
 */
#include "server/admin/automation_backup.hpp"

#include <exception>
#include <utility>

#include <fmt/format.h>

#include "core/runtime_asio.hpp"
#include "server/admin/automation_sharing.hpp"
#include "server/admin/automation_states.hpp"
#include "server/process/console_log.hpp"
#include "server/software/local_server_status.hpp"
#include "server/state/local_server_dir.hpp"
#include "server/state/server_control.hpp"
#include "server/worlds/backup_archive.hpp"

namespace ruvo::server {
namespace {

std::string backup_job_failure_text(const std::exception& failure) {
    return fmt::format("The backup could not be finished: {}", failure.what());
}

// Not coroutines: g++ 12 destroys a temporary among the arguments of an awaited call twice, so
// the jobs' lambdas are made here and only the awaitables are awaited.
boost::asio::awaitable<LocalServerStatus> snapshot_job(LocalServerState server, std::filesystem::path dir) {
    // The lambda copies both values, so the blocking job does not depend on this function's
    // parameters, which are gone once the awaitable is returned.
    return core::await_blocking([server, dir]() mutable { return local_server_state_snapshot(server, dir); });
}

boost::asio::awaitable<Result<Backup>> backup_job(LocalServerState server, std::filesystem::path dir, std::string label) {
    return core::await_blocking([server, dir, label]() mutable { return create_backup(server, dir, label); });
}

// Stops the running server and waits until it has written its files; the error leaves it
// as it stands.
boost::asio::awaitable<Result<void>> stop_for_backup(core::AppHandle& app, AutomationStates& states, bool with_backup,
                                                     AutomationClock& clock) {
    LocalServerState& server = *states.server;
    log_server_line(server, with_backup ? backup_console_line : restart_console_line);
    // Goes before the stop request, so if that request is refused, sharing has already ended.
    hosting::stop_public_sharing(*states.hosting);
    if (auto stopping = request_server_stop(server); !stopping) co_return stopping;
    if (!co_await wait_server_flag_clear(server, clock, clock.now() + save_time_limit))
        co_return fail(std::string(not_saved_in_time_text));
    auto dir = local_server_dir(app);
    if (!dir) co_return fail(std::move(dir.error()));
    const auto status = co_await snapshot_job(server, *dir);
    // The flag only tells that the files are free. The phase tells a clean stop from a failed one,
    // whose files must not be backed up.
    if (status.phase == phase::error) co_return fail(std::string(unclean_shutdown_text));
    co_return Result<void>{};
}

// Both locks are held by the caller.
boost::asio::awaitable<Result<void>> run_with_locks_held(std::shared_ptr<core::AppHandle> app, AutomationStates states,
                                                         std::optional<std::string> label, AutomationRun run) {
    LocalServerState& server = *states.server;
    if (auto open = ensure_not_closing(server); !open) co_return open;
    // Read before the first wait, so that a cancel at any point of the stop or the backup shows as
    // a different number below.
    const auto generation = states.automation->cancel_generation.load();
    const bool was_running = is_server_running(server);
    // Starting, stopping, or a file operation holds the files.
    if (!was_running && server.data->lock()->busy) co_return fail(std::string(wait_running_or_stopped_text));
    // Must be read before stop_for_backup, which ends the sharing.
    const bool was_sharing = hosting::is_sharing_active(*states.hosting);

    if (was_running) {
        if (auto stopped = co_await stop_for_backup(*app, states, label.has_value(), *run.clock); !stopped)
            co_return stopped;
    }
    Result<void> backup_outcome;
    if (label) {
        auto dir = local_server_dir(*app);
        if (!dir) co_return fail(std::move(dir.error()));
        Result<Backup> taken;
        try {
            taken = co_await backup_job(server, *dir, *label);
        } catch (const std::exception& failure) {
            co_return fail(backup_job_failure_text(failure));  // the server stays stopped
        }
        // Kept rather than returned, so that a failed backup does not leave a server down that was
        // running before.
        if (!taken) backup_outcome = fail(std::move(taken.error()));
    }
    // A server that was stopped at the outset stays stopped, as does one whose run was cancelled
    // or whose application began to close meanwhile.
    if (was_running && states.automation->cancel_generation.load() == generation && !server.closing->load()) {
        auto options = run.start_options();
        auto started = co_await start_local_server(app, server, states.hosting, std::move(options));
        // An error from the start takes the place of a backup error kept above.
        if (!started) co_return fail(std::move(started.error()));
        // Spawned and not awaited, so the locks are not held until sharing is back.
        if (was_sharing) core::spawn_awaitable(resume_sharing_after_restart(app, run.clock));
    }
    co_return backup_outcome;
}

}  // namespace

boost::asio::awaitable<Result<void>> run_consistent_backup(std::shared_ptr<core::AppHandle> app,
                                                           std::optional<std::string> label, AutomationRun run) {
    auto states = automation_states(*app);
    if (!states) co_return fail(std::move(states.error()));
    // Declared in this order so that they go in the other: the server's permit first.
    auto automation_permit = states->automation->runs.try_lock();
    if (!automation_permit.owns_lock()) co_return fail(std::string(automation_busy_text));
    const auto server_permit = states->server->try_acquire_operation();
    if (!server_permit) co_return fail(std::string(server_busy_text));
    // Awaited here instead of handing the awaitable on, because both permits live in this
    // coroutine's frame and must last for the whole run.
    co_return co_await run_with_locks_held(std::move(app), *states, std::move(label), std::move(run));
}

boost::asio::awaitable<bool> wait_server_flag_clear(LocalServerState state, AutomationClock& clock,
                                                    std::chrono::steady_clock::time_point deadline) {
    // The flag is tested before the deadline, so one that clears during the last sleep still
    // counts as success.
    while (state.data->lock()->busy) {
        if (clock.now() >= deadline) co_return false;
        co_await clock.sleep(flag_poll_interval);
    }
    co_return true;
}

}  // namespace ruvo::server
