/*
 * Pairs front-end command names with the resource-pack functions that carry them out, in one
 * compile-time tuple.
 */
#pragma once
// The resource-pack subsystem's bodies of front-end commands (see core/command_body.hpp).

#include <tuple>

#include "core/command_body.hpp"
#include "resource_packs/import_commands.hpp"
#include "resource_packs/listing_commands.hpp"
#include "resource_packs/pack_set_commands.hpp"
#include "resource_packs/pack_export.hpp"

namespace ruvo::resource_packs {

// The tuple's type is deduced from its elements, so adding or dropping an entry changes the type
// its users see. Each name is a plain string beside a function's address, and nothing here
// compares the two: renaming a function leaves the command name as it was.
inline constexpr auto command_bodies = std::tuple{
    core::blocking_command_body("list_resource_packs", &list_resource_packs),
    core::blocking_command_body("set_resource_pack_enabled", &set_resource_pack_enabled),
    core::blocking_command_body("create_resource_pack_set", &create_resource_pack_set),
    core::blocking_command_body("clone_resource_pack_set", &clone_resource_pack_set),
    core::blocking_command_body("delete_resource_pack_set", &delete_resource_pack_set),
    core::blocking_command_body("set_active_resource_pack_set", &set_active_resource_pack_set),
    core::blocking_command_body("remove_resource_pack_from_set", &remove_resource_pack_from_set),
    core::blocking_command_body("export_resource_pack", &export_resource_pack),
    core::blocking_command_body("import_resource_packs", &import_resource_packs),
    core::blocking_command_body("import_resource_pack_bytes", &import_resource_pack_bytes),
    core::blocking_command_body("download_resource_pack", &download_resource_pack),
};

}  // namespace ruvo::resource_packs
