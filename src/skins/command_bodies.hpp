#pragma once
// The skin subsystem's bodies of front-end commands (see core/command_body.hpp).

#include <tuple>

#include "core/command_body.hpp"
#include "skins/player_search.hpp"
#include "skins/skin_head_lookup.hpp"

namespace ruvo::skins {

inline constexpr auto command_bodies = std::tuple{
    core::command_body("search_player", &search_player),
    core::command_body("get_skin_head", &get_skin_head),
};

}  // namespace ruvo::skins
