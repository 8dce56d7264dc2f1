#pragma once
// The self-update's bodies of front-end commands (see core/command_body.hpp).

#include <optional>
#include <tuple>

#include "core/command_body.hpp"
#include "update/commands.hpp"
#include "update/manifest.hpp"

namespace ruvo::update {

// The commands take the channel from their `beta` argument alone; the overloads with explicit
// settings are for tests.
inline constexpr auto command_bodies = std::tuple{
    core::command_body("fetch_update_manifest",
                       static_cast<Result<std::optional<UpdateManifest>> (*)(bool)>(&fetch_update_manifest)),
    core::command_body("check_for_app_update",
                       static_cast<Result<std::optional<AppUpdateInfo>> (*)(core::AppHandle&, bool)>(
                           &check_for_app_update)),
    core::command_body("install_app_update",
                       static_cast<Result<void> (*)(core::AppHandle&, bool)>(&install_app_update)),
};

}  // namespace ruvo::update
