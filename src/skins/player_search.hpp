#pragma once
// The player search: a name through the Mojang API's look-up, then the player's textures from
// the session server. Both services are public; no account or token is sent.

#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/http/client.hpp"
#include "core/json/schema.hpp"
#include "core/result.hpp"
#include "skins/player_search_records.hpp"

namespace ruvo::skins {

inline constexpr std::string_view empty_player_name_text = "Please enter a player name.";
// The HTTP client's wording for a body that is not the record it should be.
inline constexpr std::string_view undecodable_body_text = "error decoding response body";

struct PlayerLookup {
    std::string uuid;
    std::string username;
    std::optional<std::string> skin_url;  // null when the player has no skin entry
    std::string skin_variant = "classic";
    std::optional<std::string> cape_url;

    bool operator==(const PlayerLookup&) const = default;
};

constexpr auto json_fields(json::For<PlayerLookup>) {
    using json::field;
    return json::record<PlayerLookup>("PlayerLookup", field("uuid", &PlayerLookup::uuid),
                                      field("username", &PlayerLookup::username),
                                      field("skin_url", &PlayerLookup::skin_url),
                                      field("skin_variant", &PlayerLookup::skin_variant),
                                      field("cape_url", &PlayerLookup::cape_url));
}

// The command: the name trimmed of Unicode white space, then fetch_player_lookup with the
// shared client.
boost::asio::awaitable<Result<PlayerLookup>> search_player(std::string username);

// The two requests, blocking, for a trimmed name.
Result<search::UsernameLookup> fetch_username_lookup(const core::http::HttpClient& client, std::string_view name);
Result<PlayerLookup> fetch_player_lookup(const core::http::HttpClient& client, std::string_view name);

std::string serialize_player_lookup(const PlayerLookup& lookup);

}  // namespace ruvo::skins
