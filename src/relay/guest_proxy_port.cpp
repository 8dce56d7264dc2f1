/*
 * Defines the shared guest port, which starts at the default.
 */
#include "relay/guest_proxy_port.hpp"

namespace ruvo::relay {

std::atomic<std::uint16_t> guest_proxy_bound_port{default_guest_port};

}  // namespace ruvo::relay
