/*
 * Looks up the three shared states and hands them out as one bundle, or fails if one is missing,
 * so callers that checked the result can dereference the pointers without testing each.
 */
#pragma once
// The three managed states every automation step reaches through the application handle.

#include <memory>
#include <string>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "hosting/local_hosting_state.hpp"
#include "server/admin/automation_state.hpp"
#include "server/state/local_server_state.hpp"

namespace ruvo::server {

// Holds shared ownership, so a coroutine that keeps this struct in its frame keeps the states
// alive while it is suspended.
struct AutomationStates {
    std::shared_ptr<AutomationState> automation;
    std::shared_ptr<LocalServerState> server;
    std::shared_ptr<hosting::LocalHostingState> hosting;
};

inline Result<AutomationStates> automation_states(const core::AppHandle& app) {
    const auto states = app.managed_states();
    AutomationStates found;
    if (states) {
        found.automation = states->get<AutomationState>();
        found.server = states->get<LocalServerState>();
        found.hosting = states->get<hosting::LocalHostingState>();
    }
    if (!found.automation || !found.server || !found.hosting)
        return fail(std::string("The local server's state is not available."));
    return found;
}

}  // namespace ruvo::server
