#pragma once
// The network check's commands, and what a run needs of the rest of the application: the
// preference file in the local server's folder and the address service of the stored identity.

#include <memory>
#include <optional>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "hosting/network/network_preference.hpp"
#include "hosting/network/network_selection.hpp"
#include "hosting/local_hosting_state.hpp"
#include "hosting/network_state.hpp"

namespace ruvo::server {
struct LocalServerState;
}

namespace ruvo::hosting::network {

inline constexpr std::string_view direct_unavailable_text = "Direct connections are unavailable until DNS and public IPv4 are ready.";

// ruvo-network.json of the local server, validated.
Result<Preference> load_network_preference(const core::AppHandle& app);

// Pretty JSON, written atomically; the old file stays on failure.
Result<void> write_network_preference(const core::AppHandle& app, const Preference& preference);

NetworkCheckServices network_check_services(std::shared_ptr<core::AppHandle> app);

Result<nlohmann::ordered_json> local_hosting_network_status(core::AppHandle& app, NetworkState& state);

boost::asio::awaitable<Result<void>> local_hosting_network_check(std::shared_ptr<core::AppHandle> app, NetworkState& state,
                                                                 std::optional<bool> reset_failures);

// Starts sharing, then hands the session's network check to a real run beside the tunnel.
Result<HostingStatus> start_sharing_with_network_check(std::shared_ptr<core::AppHandle> app, LocalHostingState& hosting,
                                                      server::LocalServerState& server);

Result<void> local_hosting_network_save(std::shared_ptr<core::AppHandle> app, NetworkState& state, Preference preference);

}  // namespace ruvo::hosting::network
