#pragma once
// Every body bound to the command table: the core's own and each subsystem's list. A subsystem
// whose bodies arrive adds its "<folder>/command_bodies.hpp" here, once; after that a new body
// is one line in its own list. Rows left without a body answer that they are not available.

#include <cstddef>
#include <string_view>
#include <tuple>

#include "accounts/command_bodies.hpp"
#include "commands/account_command_bodies.hpp"
#include "commands/command_table.hpp"
#include "commands/core_command_bodies.hpp"
#include "crash/command_bodies.hpp"
#include "hosting/command_bodies.hpp"
#include "hosting/network_commands/command_bodies.hpp"
#include "launch/command_bodies.hpp"
#include "loaders/command_bodies.hpp"
#include "media/command_bodies.hpp"
#include "mods/command_bodies.hpp"
#include "relay/command_bodies.hpp"
#include "resource_packs/command_bodies.hpp"
#include "server/command_bodies.hpp"
#include "settings/command_bodies.hpp"
#include "shaders/command_bodies.hpp"
#include "skins/command_bodies.hpp"
#include "social/command_bodies.hpp"
#include "update/command_bodies.hpp"
#include "versions/command_bodies.hpp"

namespace ruvo::commands {

inline constexpr auto bound_bodies =
    std::tuple_cat(core_command_bodies, account_command_bodies, accounts::command_bodies, launch::command_bodies,
                   hosting::command_bodies, hosting::network::command_bodies, update::command_bodies, settings::command_bodies,
                   loaders::command_bodies,
                   versions::command_bodies,
                   skins::command_bodies,
                   mods::command_bodies,
                   crash::command_bodies,
                   resource_packs::command_bodies,
                   shaders::command_bodies,
                   server::command_bodies,
                   media::command_bodies,
                   social::command_bodies,
                   relay::command_bodies);

inline constexpr std::size_t no_body = static_cast<std::size_t>(-1);

// The position in bound_bodies of the body named `name`, or no_body.
constexpr std::size_t body_index(std::string_view name) {
    return std::apply(
        [&](const auto&... body) {
            std::size_t index = 0, found = no_body;
            ((found = (found == no_body && body.name == name) ? index : found, ++index), ...);
            return found;
        },
        bound_bodies);
}

constexpr bool bodies_name_rows_once() {
    return std::apply(
        [](const auto&... body) {
            const auto known = [](std::string_view name) {
                for (const CommandRow& row : command_table) {
                    if (row.name == name) return true;
                }
                return false;
            };
            std::size_t index = 0;
            return ((known(body.name) && body_index(body.name) == index++) && ...);
        },
        bound_bodies);
}

static_assert(bodies_name_rows_once(), "every body names a row of the table, and no row has two bodies");

}  // namespace ruvo::commands
