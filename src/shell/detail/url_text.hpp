#pragma once
// Pieces of the shell's own addresses.

#include <string_view>

#include "core/text/percent.hpp"

namespace ruvo::shell::detail {

using core::percent_decode;
using core::percent_encode;

// The path of an address: up to the first "?" or "#".
std::string_view without_query(std::string_view target);

}  // namespace ruvo::shell::detail
