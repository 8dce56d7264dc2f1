/*
 * Runs at most one public sharing session per state record and reports how it is doing. A start
 * fills state.session under the mutex and spawns a task, which registers at the relay, marks the
 * session online and serves it until it stops or fails. The task and the front end's calls meet
 * only in LocalHostingState, where the generation number tells a task whether the session is still
 * its own. Start and stop both finish by returning a fresh status.
 */
#include "hosting/sharing/sharing_session.hpp"

#include <memory>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/runtime_asio.hpp"
#include "hosting/account_change.hpp"
#include "hosting/network/network_selection.hpp"
#include "hosting/network_state.hpp"
#include "hosting/sharing/network_check_services.hpp"
#include "hosting/sharing/hosting_config.hpp"
#include "hosting/sharing/relay_agent.hpp"
#include "hosting/sharing/sharing_setup.hpp"
#include "server/state/server_control.hpp"

namespace ruvo::hosting {
namespace {

namespace asio = boost::asio;

// All that the task needs, held by value or shared pointer, since it outlives the call that
// started it. The stop signal travels in here to the agent loop, while the abort signal stays
// outside and cancels the whole task.
struct SessionTask {
    std::shared_ptr<RelayAgent> agent;
    relay::RelayConfig config;
    core::StopReceiver stop;
    std::shared_ptr<LocalHostingState> state;
    std::uint64_t generation = 0;
};

// Call with state.mutex held. Example: session 4 is stopped and session 5 starts; the late task of
// 4 finds 5 here, gets false and leaves the new session alone.
bool is_current(const LocalHostingState& state, std::uint64_t generation) {
    return state.session && state.session->generation == generation;
}

void finish_session(LocalHostingState& state, std::uint64_t generation, bool failed) {
    std::lock_guard lock(state.mutex);
    if (!is_current(state, generation)) return;
    // The network state is reached through the session, so it has to be marked before the reset
    // below drops the session.
    if (state.session->network) mark_network_offline(*state.session->network);
    state.session.reset();
    state.phase = std::string(failed ? phase_error : phase_offline);
    if (failed)
        state.message = std::string(sharing_failed_text);
    else
        state.message.reset();
}

asio::awaitable<void> run_session(SessionTask task) {
    using namespace asio::experimental::awaitable_operators;
    // A failed registration is a returned value, not an exception, so it wins the race as index 0
    // and is handled below. Index 1 means stop came first; the task then leaves without touching
    // the state.
    auto first = co_await (task.agent->register_with_relay(task.config) || task.stop.stopped());
    if (first.index() == 1) co_return;
    auto registered = std::get<0>(std::move(first));
    bool failed = !registered;
    if (registered) {
        {
            // The session may have been ended or replaced while the registration was under way.
            // Checking and setting the phase under one lock keeps this task from marking another
            // session online.
            std::lock_guard lock(task.state->mutex);
            if (!is_current(*task.state, task.generation)) co_return;  // drops the registration
            task.state->phase = std::string(phase_online);
        }
        auto ran = co_await task.agent->relay_agent_loop(std::move(*registered), task.config, task.stop);
        // A loop that returns without an error, as after a requested stop, ends as offline; an
        // error ends as the error phase with its message.
        failed = !ran;
    }
    finish_session(*task.state, task.generation, failed);
}

// The task raced against its abort signal, so that aborting cancels whatever it awaits.
asio::awaitable<void> run_abortable(SessionTask task, core::StopReceiver abort) {
    using namespace asio::experimental::awaitable_operators;
    co_await (run_session(std::move(task)) || abort.stopped());
}

// On a strand of its own: the branches of the session's `||` waits must complete one at a time,
// as their cancellation slots are not safe from two of the pool's threads at once.
asio::awaitable<void> on_own_strand(asio::awaitable<void> work) {
    co_await asio::co_spawn(asio::make_strand(core::runtime_executor()), std::move(work), asio::use_awaitable);
}

// Turns the caller's reference into a pointer the task can store. The managed pointer is used only
// if it points to this very object; then the task shares its ownership.
template <class T>
std::shared_ptr<T> shared_state(core::AppHandle& app, T& state) {
    auto found = app.managed_states()->get<T>();
    if (found.get() == &state) return found;
    // Not among the managed states (a test's own record): the caller keeps it alive.
    return std::shared_ptr<T>(std::shared_ptr<void>(), &state);
}

}  // namespace

Result<HostingStatus> local_hosting_start(std::shared_ptr<core::AppHandle> app, LocalHostingState& state,
                                          server::LocalServerState& server) {
    if (auto open = server::ensure_not_closing(server); !open) return fail(std::move(open.error()));
    if (!server::is_server_running(server)) return fail(std::string(start_server_first_text));
    // This first look reports a bad setup before the lock is taken, and its value is dropped.
    if (auto config = resolve_hosting_config(*app); !config) return fail(std::move(config.error()));
    {
        std::lock_guard lock(state.mutex);
        if (state.session) return fail(std::string(already_sharing_text));
        // An import or a managed save may have replaced the setup since the check above; the
        // session must use what is stored now, not an old host and token under a new owner.
        auto config = resolve_hosting_config(*app);
        if (!config) return fail(std::move(config.error()));
        const std::uint64_t generation = ++state.generation;
        auto [stop, stopped] = core::make_stop_signal();
        auto [abort, aborted] = core::make_stop_signal();
        state.phase = std::string(phase_connecting);
        state.message.reset();
        auto network = app->managed_states()->get<NetworkState>();
        state.session = HostingSession{.network = network,
                                       .owner_uuid = stored_setup_owner(*app),
                                       .stop = stop,
                                       .generation = generation,
                                       .abort_task = {}};
        // This call reads config->host and config->local_port, so it must come before the config
        // is moved into the task below.
        if (network) network::start_network_selection(network, config->host, config->local_port, network::network_check_services(app));
        SessionTask task{.agent = relay_agent(),
                         .config = std::move(*config),
                         .stop = std::move(stopped),
                         .state = shared_state(*app, state),
                         .generation = generation};
        core::spawn_awaitable(on_own_strand(run_abortable(std::move(task), std::move(aborted))));
        // The lock is still held, so a task that fails at once waits in finish_session and cannot
        // clear state.session before this line uses it.
        state.session->abort_task = [abort = std::move(abort)] { abort.send(true); };
    }
    // The status call locks state.mutex itself, so the block above has to end first.
    return local_hosting_status(*app, state);
}

HostingStatus local_hosting_status(core::AppHandle& app, LocalHostingState& state) {
    // Resolved before locking, so the file reads do not hold up the session's task. An error is
    // not passed on: the status then says not configured and leaves host and port unset.
    auto config = resolve_hosting_config(app);
    HostingStatus status;
    std::lock_guard lock(state.mutex);
    if (state.session && state.session->owner_uuid) {
        auto active = active_account_for_hosting(&app);
        // A failed account lookup leaves the session running; only a successful one can end it.
        // Phase and message are read after this, so the status shows the result at once.
        if (active && session_belongs_elsewhere(state, *active)) end_session_locked(state);
    }
    status.configured = config.has_value();
    status.phase = state.phase.value_or(std::string(phase_offline));
    if (config) {
        status.host = config->host;
        status.local_port = config->local_port;
    }
    status.message = state.message;
    return status;
}

HostingStatus local_hosting_stop(core::AppHandle& app, LocalHostingState& state) {
    stop_public_sharing(state);
    return local_hosting_status(app, state);
}

Result<HostingStatus> start_public_sharing_with_server(std::shared_ptr<core::AppHandle> app, LocalHostingState& state) {
    // The local pointer holds the server state for the whole call, so the reference passed on
    // stays valid. With no such state the answer is the same as for a server that is not running.
    const auto server = app->managed_states()->get<server::LocalServerState>();
    if (!server) return fail(std::string(start_server_first_text));
    return local_hosting_start(app, state, *server);
}

}  // namespace ruvo::hosting
