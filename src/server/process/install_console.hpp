#pragma once
// Console lines on behalf of one operation: a line of an operation that is no longer the
// current one is dropped, so a late installer cannot write into a newer operation's console.

#include <cstdint>
#include <string>

#include "server/state/local_server_state.hpp"

namespace ruvo::server {

void append_install_line(LocalServerState& state, std::uint64_t operation_id, std::string line);

}  // namespace ruvo::server
