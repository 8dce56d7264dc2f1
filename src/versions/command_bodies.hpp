#pragma once
// The version subsystem's bodies of front-end commands (see core/command_body.hpp). None yet:
// the version commands (Java report, caches, repair, catalogue) arrive with their own work.

#include <tuple>

#include "core/command_body.hpp"

namespace ruvo::versions {

inline constexpr auto command_bodies = std::tuple{};

}  // namespace ruvo::versions
