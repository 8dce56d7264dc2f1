#pragma once
// The stop and settings commands of the local server (the install and the start live with
// their operations).

#include <cstdint>
#include <map>
#include <string>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "hosting/local_hosting_state.hpp"
#include "server/software/local_server_status.hpp"
#include "server/state/local_server_state.hpp"

namespace ruvo::server {

// Counts the stop for the automation, ends public sharing whatever happens, then asks the
// supervisor for a graceful stop; answers the "stopping" snapshot. Allowed while closing.
Result<LocalServerStatus> local_server_stop(core::AppHandle& app, LocalServerState& state,
                                            hosting::LocalHostingState& hosting);

// Blocking: saves name, memory and properties of a stopped server; answers null.
Result<void> local_server_save_settings(core::AppHandle& app, LocalServerState& state,
                                        std::map<std::string, std::string> properties, std::uint16_t memory_mb,
                                        std::string name);

}  // namespace ruvo::server
