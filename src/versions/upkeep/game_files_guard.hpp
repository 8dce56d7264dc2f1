#pragma once
// What must hold before the launcher deletes game files: nothing may be using them. A running
// game is ended first; one that could not be ended keeps the files. A launch being prepared is
// refused: its checked files would vanish under it and the game would start broken.

#include <string_view>

#include "core/result.hpp"

namespace ruvo::core {
class AppHandle;
}

namespace ruvo::versions {

inline constexpr std::string_view game_running_text = "Minecraft is running. Close the game, then try again.";
inline constexpr std::string_view launch_preparing_text =
    "A launch is being prepared. Wait for it to finish or cancel it, then try again.";

// Stops a running game (its outcome is not looked at), then succeeds when the game files are free
// to go, else gives the text of what holds them.
Result<void> free_game_files(core::AppHandle& app);

}  // namespace ruvo::versions
