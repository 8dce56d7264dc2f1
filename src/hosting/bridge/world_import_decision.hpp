#pragma once
// The player's answer to the mod's world-import request: a decline drops it, an approval checks
// the server and the world again (the player may decide much later) and copies the world in.

#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "hosting/world_import_slot.hpp"
#include "server/state/local_server_state.hpp"

namespace ruvo::hosting {

inline constexpr std::string_view import_expired_text = "World import request expired.";
inline constexpr std::string_view requested_server_changed_text = "Requested server has changed.";

// Blocks for the copy. Approvals run one after another; a failed one leaves the request pending.
Result<void> approve_world_import(core::AppHandle& app, server::LocalServerState& state, WorldImportSlot& slot,
                                  std::string_view request_id);

// Everything of a decision but where it runs.
Result<void> decide_world_import(core::AppHandle& app, server::LocalServerState& state, WorldImportSlot& slot,
                                 std::string_view request_id, bool approve);

// The command: the approval waits on the blocking pool.
boost::asio::awaitable<Result<void>> local_server_import_decide(std::shared_ptr<core::AppHandle> app,
                                                                server::LocalServerState& state,
                                                                std::string request_id, bool approve);

}  // namespace ruvo::hosting
