#pragma once
// The network check's commands: the status, the capability check and the preference save.

#include <memory>
#include <optional>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "hosting/network/network_preference.hpp"
#include "hosting/network/network_selection.hpp"
#include "hosting/sharing/network_check_services.hpp"
#include "hosting/local_hosting_state.hpp"
#include "hosting/network_state.hpp"

namespace ruvo::hosting::network {

inline constexpr std::string_view direct_unavailable_text = "Direct connections are unavailable until DNS and public IPv4 are ready.";

// Pretty JSON, written atomically; the old file stays on failure.
Result<void> write_network_preference(const core::AppHandle& app, const Preference& preference);

Result<nlohmann::ordered_json> local_hosting_network_status(core::AppHandle& app, NetworkState& state);

boost::asio::awaitable<Result<void>> local_hosting_network_check(std::shared_ptr<core::AppHandle> app, NetworkState& state,
                                                                 std::optional<bool> reset_failures);

Result<void> local_hosting_network_save(std::shared_ptr<core::AppHandle> app, NetworkState& state, Preference preference);

}  // namespace ruvo::hosting::network
