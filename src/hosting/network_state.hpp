#pragma once
// The managed state of the network preference of public sharing: the connection mode in use,
// the message of the connection check, and the direct-connection candidates it found.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo::hosting {

struct NetworkState {
    static constexpr std::string_view managed_state_name = "NetworkState";

    std::mutex mutex;
    // Guarded by `mutex`; the check has not run yet at start.
    std::string mode = "tunnel";
    std::string message = "Checking direct connection availability…";
    std::vector<std::string> candidates;
};

}  // namespace ruvo::hosting
