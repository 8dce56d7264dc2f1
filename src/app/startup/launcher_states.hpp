#pragma once
// The managed states the launcher registers, in one list: the launcher's start-up and ruvo-call
// both take them from here, so that every command that names a state finds it in either.

#include <memory>

#include "accounts/oauth_state.hpp"
#include "hosting/hosting_address_state.hpp"
#include "hosting/local_hosting_state.hpp"
#include "hosting/network_state.hpp"
#include "server/admin/automation_state.hpp"
#include "server/state/local_server_state.hpp"
#include "server/state/overview_state.hpp"

namespace ruvo::app {

// `registry` is anything with manage(std::shared_ptr<T>): the shell's builder or a bare
// core::ManagedStates.
template <class Registry>
void manage_launcher_states(Registry& registry) {
    registry.manage(std::make_shared<accounts::OAuthState>());
    registry.manage(std::make_shared<hosting::LocalHostingState>());
    registry.manage(std::make_shared<hosting::HostingAddressState>());
    registry.manage(std::make_shared<hosting::NetworkState>());
    registry.manage(std::make_shared<server::LocalServerState>());
    registry.manage(std::make_shared<server::AutomationState>());
    registry.manage(std::make_shared<server::OverviewState>());
}

}  // namespace ruvo::app
