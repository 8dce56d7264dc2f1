#include "hosting/network_state.hpp"

namespace ruvo::hosting {

void start_network_selection(NetworkState& state, std::string_view, unsigned) {
    std::lock_guard lock(state.mutex);
    state.mode = "tunnel";
    state.message = std::string(tunnel_only_text);
    state.candidates.clear();
}

void mark_network_offline(NetworkState& state) {
    std::lock_guard lock(state.mutex);
    state.mode = "offline";
    state.candidates.clear();
}

}  // namespace ruvo::hosting
