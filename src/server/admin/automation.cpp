#include "server/admin/automation.hpp"

#include "core/runtime_asio.hpp"
#include "server/admin/automation_scheduler.hpp"
#include "server/state/local_server_dir.hpp"
#include "server/worlds/restore_recovery.hpp"

namespace ruvo::server {

void start_server_automation(core::AppHandle& app, AutomationState& state) {
    if (auto dir = local_server_dir(app)) {
        if (auto recovered = recover_restore(*dir); !recovered) state.set_notice(std::move(recovered.error()));
    }
    // The application outlives the runtime's tasks, and the scheduler stops at its first tick
    // after the exit began, so a handle that does not own the application will do.
    const std::shared_ptr<core::AppHandle> handle(std::shared_ptr<void>(), &app);
    core::spawn_awaitable(run_automation_scheduler(handle, production_scheduler_seams(handle, system_automation_clock())));
}

}  // namespace ruvo::server
