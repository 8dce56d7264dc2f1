#pragma once
// The saved game rules of the active world, as console lines for a server that has just become
// ready.

#include <filesystem>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace ruvo::server {

// "gamerule <rule> <value>" per saved rule the installed server knows, in byte order of the
// names; an unknown rule is left out, an invalid value fails the whole list. Reads files,
// writes nothing.
Result<std::vector<std::string>> startup_game_rule_commands(const std::filesystem::path& server_dir);

}  // namespace ruvo::server
