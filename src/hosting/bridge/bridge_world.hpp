#pragma once
// The singleplayer world the in-game mod names: a folder of the active game folder's saves that
// holds a level.dat. Checked when the mod offers it and again when the player approves it.

#include <filesystem>
#include <string_view>

#include "core/app_handle.hpp"
#include "core/result.hpp"

namespace ruvo::hosting {

inline constexpr std::string_view requested_world_missing_text =
    "Requested Java world was not found in the active game directory.";

Result<std::filesystem::path> resolve_requested_world(const core::AppHandle& app, std::string_view save_folder);

}  // namespace ruvo::hosting
