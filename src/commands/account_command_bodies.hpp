#pragma once
// The bodies of the account commands answered beside the dispatcher (see core/command_body.hpp).

#include <tuple>

#include "commands/account_commands.hpp"
#include "core/command_body.hpp"

namespace ruvo::commands {

inline constexpr auto account_command_bodies = std::tuple{
    core::command_body("remove_account", &remove_account),
    core::command_body("set_active_account", &set_active_account),
};

}  // namespace ruvo::commands
