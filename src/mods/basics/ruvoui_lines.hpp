#pragma once
// The in-game interface mod polls its friends list every few seconds and logs each success;
// those lines would drown the game's own output, so the output readers drop them.

#include <string_view>

namespace ruvo::mods {

// True only for a routine success line of the mod's friends polling. A line naming an error,
// warning, failure or time-out is never routine.
bool is_routine_ruvoui_line(std::string_view line);

}  // namespace ruvo::mods
