#include "hosting/bridge_endpoint.hpp"

namespace ruvo::hosting {

Result<BridgeEndpoint> bridge_endpoint() { return fail("The local server bridge is not running."); }

}  // namespace ruvo::hosting
