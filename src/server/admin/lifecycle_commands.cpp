/*
 * Carries out the front end's stop and its saving of settings. A stop first raises the cancel
 * count, so that planned automation work can notice it, then ends public sharing, and only then
 * asks the server to stop.
 */
#include "server/admin/lifecycle_commands.hpp"

#include "server/admin/automation_state.hpp"
#include "server/admin/server_settings.hpp"
#include "server/state/local_server_dir.hpp"
#include "server/state/server_control.hpp"

namespace ruvo::server {

Result<LocalServerStatus> local_server_stop(core::AppHandle& app, LocalServerState& state,
                                            hosting::LocalHostingState& hosting) {
    if (const auto automation = app.managed_states()->get<AutomationState>()) automation->cancel_generation.fetch_add(1);
    hosting::stop_public_sharing(hosting);
    // If the request is refused, the raised count and the ended sharing are not undone.
    if (auto stopping = request_server_stop(state); !stopping) return fail(std::move(stopping.error()));
    auto dir = local_server_dir(app);
    if (!dir) return fail(std::move(dir.error()));
    // Taken right after the request, with no wait in between for the process to end.
    return local_server_state_snapshot(state, *dir);
}

Result<void> local_server_save_settings(core::AppHandle& app, LocalServerState& state,
                                        std::map<std::string, std::string> properties, std::uint16_t memory_mb,
                                        std::string name) {
    if (auto open = ensure_not_closing(state); !open) return open;
    auto dir = local_server_dir(app);
    if (!dir) return fail(std::move(dir.error()));
    return save_server_settings(*dir, state, properties, memory_mb, name);
}

}  // namespace ruvo::server
