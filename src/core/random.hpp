#pragma once
// Unguessable identifiers: staging folder names, server tokens, probe ids.

#include <string>

namespace ruvo::core {

// 32 bytes from the operating system's secure random source, as 64 lower-case hex digits.
std::string random_hex_token();

}  // namespace ruvo::core
