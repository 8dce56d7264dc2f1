#pragma once
// Hands an address to the desktop's default handler (xdg-open, with an argument vector).

#include <string_view>

#include "core/result.hpp"

namespace ruvo::shell {

Result<void> open_with_desktop(std::string_view url);

}  // namespace ruvo::shell
