/*
 * Pairs command names with the functions that answer them, as one constant that code binding
 * bodies to table rows can walk through. Each name must be spelled as in its table row, since the
 * string is the link between them.
 */
#pragma once
// The bodies of the commands answered in the core (see core/command_body.hpp).

#include <tuple>

#include "commands/core_commands.hpp"
#include "core/command_body.hpp"

namespace ruvo::commands {

// A tuple lets each entry keep a type of its own, which an array could not do for functions with
// different signatures.
inline constexpr auto core_command_bodies = std::tuple{
    core::command_body("cancel_resource_pack_conversions", &cancel_resource_pack_conversions),
    core::command_body("clear_crash_fix_undo_history", &clear_crash_fix_undo_history),
    core::command_body("clear_discord_activity", &clear_discord_activity),
    core::command_body("dev_simulate_login_rate_limit", &dev_simulate_login_rate_limit),
    core::command_body("get_guest_join_endpoint", &get_guest_join_endpoint),
    core::command_body("get_minecraft_running", &get_minecraft_running),
    core::command_body("get_ruvoui_connected", &get_ruvoui_connected),
    core::command_body("local_hosting_start", &local_hosting_start),
    core::command_body("local_hosting_stop", &local_hosting_stop),
    core::command_body("set_discord_activity", &set_discord_activity),
    core::command_body("set_discord_presence_hidden", &set_discord_presence_hidden),
    core::command_body("set_window_memory_mode", &set_window_memory_mode),
    core::command_body("toggle_devtools", &toggle_devtools),
};

}  // namespace ruvo::commands
