#pragma once
// The shader-pack and client-datapack bodies of front-end commands (see core/command_body.hpp).

#include <tuple>

#include "core/command_body.hpp"
#include "shaders/shader_commands.hpp"
#include "shaders/shader_export.hpp"
#include "shaders/shader_import.hpp"
#include "shaders/client_worlds.hpp"
#include "shaders/curseforge_datapacks.hpp"
#include "shaders/modrinth_datapacks.hpp"

namespace ruvo::shaders {

inline constexpr auto command_bodies = std::tuple{
    // Shader packs: folder walks, hashing, copies and covers from the network, all blocking.
    core::blocking_command_body("list_shader_packs", &list_shader_packs),
    core::blocking_command_body("set_active_shader", &set_active_shader),
    core::blocking_command_body("clear_active_shader", &clear_active_shader),
    core::blocking_command_body("delete_shader_pack", &delete_shader_pack),
    core::blocking_command_body("download_shader_pack", &download_shader_pack),
    core::blocking_command_body("import_shader_packs", &import_shader_packs),
    core::blocking_command_body("import_shader_pack_bytes", &import_shader_pack_bytes),
    core::blocking_command_body("export_shader_pack", &export_shader_pack),
    // Worlds and datapacks: folders and downloads, blocking work.
    core::blocking_command_body("client_worlds", &client_worlds),
    core::blocking_command_body("client_datapack_remove", &client_datapack_remove),
    core::blocking_command_body("client_datapack_search", &client_datapack_search),
    core::blocking_command_body("client_datapack_install", &client_datapack_install),
    core::blocking_command_body("client_datapack_updates", &client_datapack_updates),
    core::blocking_command_body("client_datapack_install_cf", &client_datapack_install_cf),
};

}  // namespace ruvo::shaders
