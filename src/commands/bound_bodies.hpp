#pragma once
// Every body bound to the command table: the core's own and each subsystem's list. A subsystem
// whose bodies arrive adds its "<folder>/command_bodies.hpp" here, once; after that a new body
// is one line in its own list. Rows left without a body answer that they are not available.

#include <cstddef>
#include <string_view>
#include <tuple>
#include <utility>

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

// The subsystems' lists side by side. One tuple of every body would be cheaper to index, but
// g++ takes over a minute to build a tuple of two hundred function pointers (std::tuple_cat);
// a tuple of references to the lists costs nothing.
inline constexpr auto bound_body_lists =
    std::tie(core_command_bodies, account_command_bodies, accounts::command_bodies, launch::command_bodies,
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

// Where the body named `name` is: its list in bound_body_lists and its place there.
struct BodyPlace {
    std::size_t list = no_body;
    std::size_t item = no_body;

    constexpr bool found() const { return list != no_body; }
};

namespace detail {

template <std::size_t List>
constexpr std::size_t place_in_list(std::string_view name) {
    return std::apply(
        [&](const auto&... body) {
            std::size_t index = 0, found = no_body;
            ((found = (found == no_body && body.name == name) ? index : found, ++index), ...);
            return found;
        },
        std::get<List>(bound_body_lists));
}

template <std::size_t... List>
constexpr BodyPlace body_place(std::string_view name, std::index_sequence<List...>) {
    BodyPlace place;
    ((place = (!place.found() && place_in_list<List>(name) != no_body) ? BodyPlace{List, place_in_list<List>(name)}
                                                                      : place),
     ...);
    return place;
}

template <std::size_t... List>
constexpr std::size_t bodies_named(std::string_view name, std::index_sequence<List...>) {
    std::size_t count = 0;
    (std::apply([&](const auto&... body) { ((count += body.name == name ? 1 : 0), ...); },
                std::get<List>(bound_body_lists)),
     ...);
    return count;
}

inline constexpr auto body_list_indices = std::make_index_sequence<std::tuple_size_v<decltype(bound_body_lists)>>{};

}  // namespace detail

constexpr BodyPlace body_place(std::string_view name) { return detail::body_place(name, detail::body_list_indices); }

// The body of the row named `name`; `place` is body_place(name).
template <BodyPlace place>
constexpr const auto& bound_body() {
    return std::get<place.item>(std::get<place.list>(bound_body_lists));
}

constexpr bool bodies_name_rows_once() {
    return std::apply(
        [](const auto&... list) {
            const auto known = [](std::string_view name) {
                for (const CommandRow& row : command_table) {
                    if (row.name == name) return true;
                }
                return false;
            };
            const auto once = [&](const auto&... body) {
                return ((known(body.name) && detail::bodies_named(body.name, detail::body_list_indices) == 1) && ...);
            };
            return (std::apply(once, list) && ...);
        },
        bound_body_lists);
}

static_assert(bodies_name_rows_once(), "every body names a row of the table, and no row has two bodies");

}  // namespace ruvo::commands
