#pragma once
// The resource-pack subsystem's bodies of front-end commands (see core/command_body.hpp).

#include <tuple>

#include "core/command_body.hpp"

namespace ruvo::resource_packs {

inline constexpr auto command_bodies = std::tuple{};

}  // namespace ruvo::resource_packs
