/*
 * Updates the network state that the front end shows and lists the tried methods as JSON. Going
 * offline locks the state's mutex itself, while applying a capability report expects the caller to
 * hold it, so the first must not be called from under that lock. A report sets `direct_ready` and
 * picks a message from its two flags and the current mode.
 */
#include "hosting/network_state.hpp"

namespace ruvo::hosting {
namespace {

// Raised and dropped, so the run ends on its own and writes no outcome.
void raise_and_drop(std::optional<core::StopSender>& slot) {
    if (!slot) return;
    // The slot is emptied before the signal is raised, so a second call finds nothing left to
    // stop.
    const auto old = std::move(*slot);
    slot.reset();
    old.send(true);
}

// A missing key, a non-object and a non-boolean such as 1 or "true" all count as false.
bool is_true(const nlohmann::json& data, std::string_view key) {
    const auto found = data.is_object() ? data.find(key) : data.end();
    return data.is_object() && found != data.end() && found->is_boolean() && found->get<bool>();
}

}  // namespace

void mark_network_offline(NetworkState& state) {
    std::lock_guard lock(state.mutex);
    state.mode = "offline";
    raise_and_drop(state.stop_signal);
}

void apply_capabilities(NetworkState& locked, const nlohmann::json& data, bool reset) {
    if (reset) locked.methods.clear();
    const bool was_ready = locked.direct_ready;
    const bool ready = is_true(data, "direct_ready");
    const auto observed = data.is_object() ? data.find("observed_public_ipv4") : data.end();
    if (ready && observed != data.end() && observed->is_boolean()) {
        locked.direct_ready = observed->get<bool>();
        if (locked.direct_ready) {
            // A repeated ready report keeps the message already there; only a reset or the change
            // from not ready to ready writes a new one.
            if (!reset && was_ready) return;
            locked.message = locked.mode == "offline" || locked.mode == "tunnel"
                                 ? "Direct connections are available to test. Select Automatic and share your server to check your router and firewall."
                                 : "Direct connection verified. Your address stays the same.";
            return;
        }
    }
    // Both flags must be true to avoid this point: `direct_ready` true with `observed_public_ipv4`
    // false gives the IPv4 message, an empty object the DNS one.
    locked.direct_ready = false;
    locked.message = ready ? "No public IPv4 was detected. Tunnel sharing is available."
                           : "Direct connections need the one-time RUVO DNS setup. Tunnel sharing remains available.";
}

nlohmann::ordered_json method_results_json(const std::vector<MethodResult>& methods) {
    auto list = nlohmann::ordered_json::array();
    for (const auto& method : methods) {
        list.push_back({{"id", method.id}, {"available", method.available}, {"reason", method.reason}});
    }
    return list;
}

}  // namespace ruvo::hosting
