#pragma once
// The names offered for player arguments of console commands.

#include <filesystem>
#include <string>
#include <vector>

namespace ruvo::server {

// "@a", "@p", "@s", "@e", "@r", then the distinct names of whitelist.json, ops.json and
// usercache.json in file order. A file that cannot be read or parsed is left out.
std::vector<std::string> read_player_list_files(const std::filesystem::path& server_dir);

}  // namespace ruvo::server
