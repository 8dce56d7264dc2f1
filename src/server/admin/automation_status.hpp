#pragma once
// The front end's read of the automation notice.

#include <optional>
#include <string>

#include "server/admin/automation_state.hpp"

namespace ruvo::server {

// A copy of the notice, or none; reading leaves it in place.
inline std::optional<std::string> local_server_automation_status(AutomationState& state) { return state.notice(); }

}  // namespace ruvo::server
