#pragma once
// The front end's world commands of the local server. Each runs whole on the blocking pool;
// those that change files test the closing flag first and hold the server's file guard for
// their whole length.

#include <cstdint>
#include <string>
#include <vector>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "server/state/local_server_state.hpp"
#include "server/worlds/world_list.hpp"

namespace ruvo::server {

// Read only: no closing test, no file guard.
Result<std::vector<WorldSummary>> local_server_worlds(core::AppHandle& app);

Result<void> local_server_select_world(core::AppHandle& app, LocalServerState& state, std::string world_id);

Result<void> local_server_create_world(core::AppHandle& app, LocalServerState& state, std::string name,
                                       std::string seed, std::string world_type, std::int32_t min_y,
                                       std::int32_t height);

Result<void> local_server_import_world(core::AppHandle& app, LocalServerState& state, std::string source,
                                       std::string name);

Result<void> local_server_export_world(core::AppHandle& app, LocalServerState& state, std::string world_id,
                                       std::string destination);

}  // namespace ruvo::server
