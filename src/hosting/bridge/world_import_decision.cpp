/*
 * Carries out the player's decision on a parked world import. Both entry points first refuse when
 * the server state is closing, then drop the request or pass it to approve_world_import; one does
 * so directly, the other on the blocking pool with the process-wide slot. An approval checks the
 * request again, copies the world and only then takes the request out of the slot.
 */
#include "hosting/bridge/world_import_decision.hpp"

#include <exception>

#include "core/runtime_asio.hpp"
#include "hosting/bridge/bridge_world.hpp"
#include "server/config/server_config.hpp"
#include "server/state/local_server_dir.hpp"
#include "server/state/server_control.hpp"
#include "server/worlds/world_commands.hpp"

namespace ruvo::hosting {

Result<void> approve_world_import(core::AppHandle& app, server::LocalServerState& state, WorldImportSlot& slot,
                                  std::string_view request_id) {
    // Held until the function returns. Without it two approvals of one request could both find it
    // pending and copy the world twice; in turn, the second finds it gone and answers that it
    // expired.
    const auto turn = slot.approval_turn();
    const auto request = slot.pending();
    // The id must match, so that an answer meant for an earlier request does not approve the one
    // pending now.
    if (!request || request->id != request_id) return fail(std::string(import_expired_text));
    auto dir = server::local_server_dir(app);
    if (!dir) return fail(std::move(dir.error()));
    auto config = server::load_server_config(*dir);
    if (!config) return fail(std::move(config.error()));
    if (config->id != request->server_id) return fail(std::string(requested_server_changed_text));
    auto world = resolve_requested_world(app, request->save_folder);
    if (!world) return fail(std::move(world.error()));
    if (auto copied = server::local_server_import_world(app, state, world->string(), request->display_name); !copied)
        return copied;
    // Has to stay after the copy: taken earlier, a failed copy would leave the player nothing to
    // approve again.
    return take_world_import_request(slot, request_id);
}

Result<void> decide_world_import(core::AppHandle& app, server::LocalServerState& state, WorldImportSlot& slot,
                                 std::string_view request_id, bool approve) {
    if (auto open = server::ensure_not_closing(state); !open) return open;
    if (!approve) return take_world_import_request(slot, request_id);
    return approve_world_import(app, state, slot, request_id);
}

boost::asio::awaitable<Result<void>> local_server_import_decide(std::shared_ptr<core::AppHandle> app,
                                                                server::LocalServerState& state,
                                                                std::string request_id, bool approve) {
    if (auto open = server::ensure_not_closing(state); !open) co_return open;
    if (!approve) co_return take_world_import_request(world_import_slot(), request_id);
    // A named job: g++ 12 destroys a lambda temporary inside a co_await expression twice.
    auto approve_job = [app, state = &state, id = request_id] {
        return approve_world_import(*app, *state, world_import_slot(), id);
    };
    try {
        co_return co_await core::await_blocking(std::move(approve_job));
    } catch (const std::exception& failure) {
        // An exception from the job or the pool becomes a failed result, so the caller has one
        // kind of error to handle.
        co_return fail(failure.what());
    }
}

}  // namespace ruvo::hosting
