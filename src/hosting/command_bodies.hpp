#pragma once
// Public sharing's bodies of front-end commands (see core/command_body.hpp).

#include <tuple>

#include "core/command_body.hpp"
#include "hosting/local_hosting_state.hpp"

namespace ruvo::hosting {

inline constexpr auto command_bodies = std::tuple{
    core::command_body("local_hosting_status", &local_hosting_status),
};

}  // namespace ruvo::hosting
