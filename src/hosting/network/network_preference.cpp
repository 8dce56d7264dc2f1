/*
 * Loads and checks the stored connection preference, turns its mode into a list of methods, and
 * reports it beside the live state. Reading only parses; the range checks are a separate call to
 * validate_network_preference.
 */
#include "hosting/network/network_preference.hpp"

#include <algorithm>
#include <array>
#include <system_error>

#include "hosting/network_state.hpp"

namespace ruvo::hosting::network {
namespace {

constexpr std::array<std::string_view, 5> preference_modes = {"auto", "upnp", "natpmp", "existing", "tunnel"};

}  // namespace

Result<Preference> read_network_preference_file(const std::filesystem::path& file, const BoundedRead& read) {
    std::error_code error;
    (void)std::filesystem::status(file, error);
    // A status error and a plain "not found" both give the defaults, while a file that exists but
    // cannot be read or parsed is an error.
    if (error || !std::filesystem::exists(file, error)) return Preference{};
    auto text = read(file, max_network_preference_bytes);
    if (!text) return fail(text.error());
    auto preference = json::read_text<Preference>(*text);
    if (!preference) return fail("Could not read server data: " + preference.error());
    return *preference;
}

Result<void> validate_network_preference(const Preference& preference) {
    // Port 1024 passes and 1023 fails.
    if (std::ranges::find(preference_modes, preference.mode) == preference_modes.end() || preference.port < 1024) {
        return fail(std::string(invalid_preference_text));
    }
    return {};
}

std::vector<std::string> methods_to_try(const Preference& preference) {
    if (preference.mode == "auto") return {"upnp", "natpmp", "existing"};
    if (preference.mode == "tunnel") return {};
    // A named mode is tried alone, so "natpmp" gives one entry and no fallback method.
    return {preference.mode};
}

nlohmann::ordered_json network_status_json(const Preference& preference, NetworkState& state) {
    nlohmann::ordered_json status = {{"preference", json::to_json_value(preference)}};
    std::lock_guard lock(state.mutex);
    status["active"] = state.mode;
    status["direct_ready"] = state.direct_ready;
    status["message"] = state.message;
    status["methods"] = method_results_json(state.methods);
    return status;
}

}  // namespace ruvo::hosting::network
