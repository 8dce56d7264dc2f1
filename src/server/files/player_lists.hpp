#pragma once
// The server's whitelist.json, ops.json and banned-players.json, and the first start's step that
// puts the server's owner on them.

#include <filesystem>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "server/files/player.hpp"

namespace ruvo::server {

inline constexpr std::string_view invalid_owner_name_text = "Invalid owner username.";

// A missing file is an empty list; one that is not a JSON array of players gives
// "Could not read server data: " and the parser's message.
Result<std::vector<Player>> read_player_list(const std::filesystem::path& path);
Result<void> write_player_list(const std::filesystem::path& path, const std::vector<Player>& players);

// Adds the owner to whitelist.json and, with `make_operator`, to ops.json (level 4, no player
// limit bypass) of the server folder, unless an entry already holds the owner's normalised
// uuid. A list that already has the owner is not rewritten. A failure at ops.json leaves the
// whitelist entry in place.
Result<void> write_owner_player_lists(const std::filesystem::path& server_dir, std::string_view uuid,
                                      std::string_view name, bool make_operator);

}  // namespace ruvo::server
