#include "hosting/local_hosting_state.hpp"

#include "core/command_body.hpp"

namespace ruvo::hosting {

void stop_public_sharing(LocalHostingState& state) {
    std::lock_guard lock(state.mutex);
    state.phase = "offline";
    state.message.reset();
}

bool is_sharing_active(LocalHostingState& state) {
    std::lock_guard lock(state.mutex);
    return false;
}

HostingStatus local_hosting_status(core::AppHandle&, LocalHostingState& state) {
    std::lock_guard lock(state.mutex);
    HostingStatus status;
    status.phase = state.phase.value_or("offline");
    status.message = state.message;
    return status;
}

Result<HostingStatus> start_public_sharing(core::AppHandle&, LocalHostingState&) {
    return fail(core::not_available_text("local_hosting_start"));
}

}  // namespace ruvo::hosting
