#pragma once
// Whether the server could listen on its port now: one listener on 127.0.0.1, opened and
// closed at once.

#include <cstdint>

#include "core/result.hpp"

namespace ruvo::server {

// "Local port N is already in use. Stop the other server first." when no listener can be opened.
Result<void> probe_local_port(std::uint16_t port);

}  // namespace ruvo::server
