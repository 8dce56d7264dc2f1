#pragma once
// The shader-pack and client-datapack bodies of front-end commands (see core/command_body.hpp).

#include <tuple>

#include "core/command_body.hpp"
#include "shaders/client_worlds.hpp"
#include "shaders/curseforge_datapacks.hpp"
#include "shaders/modrinth_datapacks.hpp"

namespace ruvo::shaders {

inline constexpr auto command_bodies = std::tuple{
    // Worlds and datapacks: folders and downloads, blocking work.
    core::blocking_command_body("client_worlds", &client_worlds),
    core::blocking_command_body("client_datapack_remove", &client_datapack_remove),
    core::blocking_command_body("client_datapack_search", &client_datapack_search),
    core::blocking_command_body("client_datapack_install", &client_datapack_install),
    core::blocking_command_body("client_datapack_updates", &client_datapack_updates),
    core::blocking_command_body("client_datapack_install_cf", &client_datapack_install_cf),
};

}  // namespace ruvo::shaders
