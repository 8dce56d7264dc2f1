#pragma once
// The description of the local bridge routes through which the in-game mod reads the local
// server and asks the launcher to import a world into it; written into the in-game interface's
// transfer file.

#include <cstdint>
#include <string>

#include "core/json/json.hpp"

namespace ruvo::hosting {

struct BridgeEndpoint {
    std::uint32_t protocol = 1;
    std::string endpoint;          // http://127.0.0.1:{port}/server/world-import
    std::string catalog_endpoint;  // http://127.0.0.1:{port}/server/local
    std::string token;             // the bearer token the routes require
    bool requires_launcher_confirmation = true;
    bool copies_world = true;
    bool operator==(const BridgeEndpoint&) const = default;
};

constexpr auto json_fields(json::For<BridgeEndpoint>) {
    using json::field;
    return json::record<BridgeEndpoint>(
        "BridgeEndpoint", field("protocol", &BridgeEndpoint::protocol),
        field("endpoint", &BridgeEndpoint::endpoint), field("catalog_endpoint", &BridgeEndpoint::catalog_endpoint),
        field("token", &BridgeEndpoint::token),
        field("requires_launcher_confirmation", &BridgeEndpoint::requires_launcher_confirmation),
        field("copies_world", &BridgeEndpoint::copies_world));
}

// The routes on the receiver's port, with this run's bridge token.
BridgeEndpoint bridge_endpoint();

}  // namespace ruvo::hosting
