#include "hosting/bridge_endpoint.hpp"

#include <string>

#include "hosting/bridge_token.hpp"
#include "social/lan_ipc.hpp"

namespace ruvo::hosting {

BridgeEndpoint bridge_endpoint() {
    const auto base = "http://127.0.0.1:" + std::to_string(social::lan_ipc_port());
    return {.protocol = 1,
            .endpoint = base + "/server/world-import",
            .catalog_endpoint = base + "/server/local",
            .token = bridge_token(),
            .requires_launcher_confirmation = true,
            .copies_world = true};
}

}  // namespace ruvo::hosting
