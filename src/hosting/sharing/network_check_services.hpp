#pragma once
// What a network check run needs of the rest of the application: the preference file in the
// local server's folder, the address service of the stored identity and the maker's addresses
// from the endpoints record. Every start of sharing builds its run's services here.

#include <memory>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "hosting/network/network_preference.hpp"
#include "hosting/network/network_selection.hpp"

namespace ruvo::hosting::network {

// ruvo-network.json of the local server, validated.
Result<Preference> load_network_preference(const core::AppHandle& app);

NetworkCheckServices network_check_services(std::shared_ptr<core::AppHandle> app);

}  // namespace ruvo::hosting::network
