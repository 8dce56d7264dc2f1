#pragma once
// How the end of the server process reads in its message.

#include <cstdint>
#include <string>

#include "platform/exit_status.hpp"

namespace ruvo::server {

// "exit code: 3"; a code with its highest bit set in hex, "exit code: 0xe0000009". A death by a
// signal reads as its Windows-style crash code, except our own forced end, which reads as 1.
std::string server_exit_status_text(const platform::ExitStatus& status, bool forced_by_us);

// The code the message is built from; 0 only for a clean exit.
std::uint32_t server_exit_code(const platform::ExitStatus& status, bool forced_by_us);

}  // namespace ruvo::server
