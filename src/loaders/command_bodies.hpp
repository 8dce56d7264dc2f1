#pragma once
// The loader subsystem's bodies of front-end commands (see core/command_body.hpp).

#include <tuple>

#include "core/command_body.hpp"
#include "loaders/loader_availability.hpp"

namespace ruvo::loaders {

inline constexpr auto command_bodies = std::tuple{
    core::blocking_command_body("check_loader_available", &check_loader_available),
    core::blocking_command_body("check_fabric_available", &check_fabric_available),
};

}  // namespace ruvo::loaders
