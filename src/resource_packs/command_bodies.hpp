#pragma once
// The resource-pack subsystem's bodies of front-end commands (see core/command_body.hpp).

#include <tuple>

#include "core/command_body.hpp"
#include "resource_packs/pack_export.hpp"

namespace ruvo::resource_packs {

inline constexpr auto command_bodies = std::tuple{
    core::blocking_command_body("export_resource_pack", &export_resource_pack),
};

}  // namespace ruvo::resource_packs
