/*
 * Ends, queries and starts the one sharing session: session state changes under the state's own
 * mutex, while the start goes through a registered callback guarded by a separate one.
 */
#include "hosting/local_hosting_state.hpp"

#include "core/command_body.hpp"
#include "hosting/network_state.hpp"

namespace ruvo::hosting {
namespace {

std::mutex starter_mutex;
SharingStarter& registered_starter() {
    static SharingStarter starter;
    return starter;
}

}  // namespace

void end_session_locked(LocalHostingState& state) {
    // The exchange empties the state before the teardown, so a repeated call finds no session and
    // only resets the phase and message.
    if (auto session = std::exchange(state.session, std::nullopt)) {
        if (session->network) mark_network_offline(*session->network);
        session->stop.send(true);
        if (session->abort_task) session->abort_task();
    }
    state.phase = std::string(phase_offline);
    state.message.reset();
}

void stop_public_sharing(LocalHostingState& state) {
    std::lock_guard lock(state.mutex);
    // std::mutex is not recursive, so the helper relies on this lock and takes none itself.
    end_session_locked(state);
}

bool is_sharing_active(LocalHostingState& state) {
    std::lock_guard lock(state.mutex);
    return state.session.has_value();
}

void set_public_sharing_starter(SharingStarter starter) {
    std::lock_guard lock(starter_mutex);
    registered_starter() = std::move(starter);
}

Result<HostingStatus> start_public_sharing(std::shared_ptr<core::AppHandle> app, LocalHostingState& state) {
    SharingStarter starter;
    {
        // Copied under the lock but called after its release, so a slow start never blocks
        // registration.
        std::lock_guard lock(starter_mutex);
        starter = registered_starter();
    }
    if (!starter) return fail(core::not_available_text("local_hosting_start"));
    return starter(std::move(app), state);
}

}  // namespace ruvo::hosting
