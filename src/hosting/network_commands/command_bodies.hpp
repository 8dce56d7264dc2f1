#pragma once
// The network check's bodies of front-end commands (see core/command_body.hpp).

#include <tuple>

#include "core/command_body.hpp"
#include "hosting/network_commands/network_commands.hpp"

namespace ruvo::hosting::network {

inline constexpr auto command_bodies = std::tuple{
    core::command_body("local_hosting_network_status", &local_hosting_network_status),
    core::command_body("local_hosting_network_check", &local_hosting_network_check),
    core::command_body("local_hosting_network_save", &local_hosting_network_save),
};

}  // namespace ruvo::hosting::network
