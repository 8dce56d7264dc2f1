#pragma once
// A Java player's profile (id and the name in its registered case) from the Mojang profile API.

#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/result.hpp"
#include "server/files/player.hpp"

namespace ruvo::server {

inline constexpr std::string_view invalid_username_text =
    "Enter a Minecraft Java username (1\u2013" "16 letters, numbers or underscores).";
inline constexpr std::string_view profile_not_found_text = "Minecraft profile was not found.";

// Blocking. The profile with only `uuid` (canonical) and `name`. An unknown name, which the API
// answers with 404 (once 204 and no body), is "Minecraft profile was not found." too.
Result<Player> lookup_player_profile_blocking(std::string_view name);

boost::asio::awaitable<Result<Player>> lookup_player_profile(std::string name);

// The command: the same answer, as the front end's preview before adding a player.
boost::asio::awaitable<Result<Player>> local_server_player_profile(std::string name);

}  // namespace ruvo::server
