#pragma once
// The saved game rules of the active world, as console lines for a server that has just become
// ready. The game-rule schema is not built yet, so saved rules cannot be validated: a world
// with none gives no lines, one with saved rules is refused rather than sent unchecked.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace ruvo::server {

inline constexpr std::string_view game_rules_unavailable_text =
    "Applying saved game rules is not available in this version of RUVO.";

// "gamerule <rule> <value>" per saved rule; reads files, writes nothing.
Result<std::vector<std::string>> startup_game_rule_commands(const std::filesystem::path& server_dir);

}  // namespace ruvo::server
