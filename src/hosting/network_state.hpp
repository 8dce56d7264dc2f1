#pragma once
// The managed state of the network check as the front end sees it: the path in use, its
// message, the methods tried, whether the address service allows direct connections, and the
// running check's stop signal.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/stop_signal.hpp"

namespace ruvo::hosting {

struct MethodResult {
    std::string id;  // "upnp", "natpmp" or "existing"
    bool available = false;
    std::string reason;

    bool operator==(const MethodResult&) const = default;
};

struct NetworkState {
    static constexpr std::string_view managed_state_name = "NetworkState";

    std::mutex mutex;
    // Guarded by `mutex`; the check has not run yet at start.
    std::string mode = "tunnel";
    std::string message = "Checking direct connection availability…";
    std::vector<MethodResult> methods;
    // The running check's; at most one check owns it.
    std::optional<core::StopSender> stop_signal;
    bool direct_ready = false;
};

// Sharing ended: the mode becomes "offline" and the running check is told to stop; the message,
// the methods and `direct_ready` stay.
void mark_network_offline(NetworkState& state);

// With the state's mutex held: the address service's capability report `data`.
void apply_capabilities(NetworkState& locked, const nlohmann::json& data, bool reset);

// {"id", "available", "reason"} in this order.
nlohmann::ordered_json method_results_json(const std::vector<MethodResult>& methods);

}  // namespace ruvo::hosting
