#pragma once
// The shader-pack and client-datapack bodies of front-end commands (see core/command_body.hpp).

#include <tuple>

#include "core/command_body.hpp"

namespace ruvo::shaders {

inline constexpr auto command_bodies = std::tuple{};

}  // namespace ruvo::shaders
