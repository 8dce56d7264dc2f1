#pragma once
// The player's connection preference, stored as ruvo-network.json in the local server's folder.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/json/json.hpp"
#include "core/result.hpp"

namespace ruvo::hosting::network {

inline constexpr std::string_view network_preference_file = "ruvo-network.json";
inline constexpr std::uint64_t max_network_preference_bytes = 1048576;
inline constexpr std::uint16_t direct_listener_port = 25567;
inline constexpr std::string_view invalid_preference_text = "Invalid connection preference.";

struct Preference {
    std::string mode = "auto";  // "auto", "upnp", "natpmp", "existing" or "tunnel"
    std::uint16_t port = direct_listener_port;

    bool operator==(const Preference&) const = default;
};

constexpr auto json_fields(json::For<Preference>) {
    return json::record<Preference>("Preference", json::field("mode", &Preference::mode).or_value("auto"),
                                    json::field("port", &Preference::port).or_value(direct_listener_port))
        .deny_unknown()
        .object_only();
}

// Reads a server file with a size cap; the local server's own bounded reader outside tests.
using BoundedRead = std::function<Result<std::string>(const std::filesystem::path&, std::uint64_t)>;

// The defaults when the file's metadata cannot be read (a missing file); otherwise the file,
// strictly: unknown or repeated keys and wrong types are errors.
Result<Preference> read_network_preference_file(const std::filesystem::path& file, const BoundedRead& read);

// One of the five modes, and a port of at least 1024 whatever the mode.
Result<void> validate_network_preference(const Preference& preference);

// The methods a run tries, in order.
std::vector<std::string> methods_to_try(const Preference& preference);

}  // namespace ruvo::hosting::network

namespace ruvo::hosting {
struct NetworkState;
}

namespace ruvo::hosting::network {

// The status answer: the stored preference beside what runs ("active"), under the state's lock.
nlohmann::ordered_json network_status_json(const Preference& preference, NetworkState& state);

}  // namespace ruvo::hosting::network
