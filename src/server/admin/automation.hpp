#pragma once
// The start of the local server's automation at application start-up.

#include "core/app_handle.hpp"
#include "server/admin/automation_state.hpp"

namespace ruvo::server {

// Finishes or undoes a restore that was interrupted, keeping its notice in `state`, and starts
// the scheduler of the server's plans. Returns at once.
void start_server_automation(core::AppHandle& app, AutomationState& state);

}  // namespace ruvo::server
