#pragma once
// What must hold before the launcher deletes game files: nothing may be using them. A running
// game is to be ended first; as long as the launch offers no way to end it from here, a running
// game is refused. A launch being prepared is refused as well: its checked files would vanish
// under it and the game would start broken.

#include <string_view>

#include "core/result.hpp"

namespace ruvo::versions {

inline constexpr std::string_view game_running_text = "Minecraft is running. Close the game, then try again.";
inline constexpr std::string_view launch_preparing_text =
    "A launch is being prepared. Wait for it to finish or cancel it, then try again.";

// Success when the game files are free to go, else the text of what holds them.
Result<void> free_game_files();

}  // namespace ruvo::versions
