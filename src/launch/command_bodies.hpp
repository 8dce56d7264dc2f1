#pragma once
// The launch's bodies of front-end commands (see core/command_body.hpp).

#include <tuple>

#include "core/command_body.hpp"
#include "launch/preparation.hpp"

namespace ruvo::launch {

inline constexpr auto command_bodies = std::tuple{
    core::command_body("begin_launch_preparation", &begin_launch_preparation),
};

}  // namespace ruvo::launch
