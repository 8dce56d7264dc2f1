#pragma once
// The description of the local bridge routes through which the in-game mod asks the launcher to
// import a world into the local server. The routes live in the in-game link receiver and the
// hosting subsystem; until they are served, there is no endpoint to describe.

#include <cstdint>
#include <string>

#include "core/json/json.hpp"
#include "core/result.hpp"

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

// The endpoint of the running bridge. No bridge routes are served yet, so this answers
// "The local server bridge is not running." rather than an address nobody listens on.
Result<BridgeEndpoint> bridge_endpoint();

}  // namespace ruvo::hosting
