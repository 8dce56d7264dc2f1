#pragma once
// The managed state of the network check as the front end sees it: the path in use, its
// message and the candidates found. There is no direct listener or router mapping in this
// version, so the check of a session only reports that the tunnel carries it.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo::hosting {

inline constexpr std::string_view tunnel_only_text =
    "Direct connections are not available in this version. Using the tunnel.";

struct NetworkState {
    static constexpr std::string_view managed_state_name = "NetworkState";

    std::mutex mutex;
    // Guarded by `mutex`; the check has not run yet at start.
    std::string mode = "tunnel";
    std::string message = "Checking direct connection availability…";
    std::vector<std::string> candidates;
};

// The check of a session that starts sharing `host` for the server on `local_port`.
void start_network_selection(NetworkState& state, std::string_view host, unsigned local_port);

// Ends the check; the mode becomes "offline".
void mark_network_offline(NetworkState& state);

}  // namespace ruvo::hosting
