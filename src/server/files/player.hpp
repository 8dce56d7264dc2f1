#pragma once
// One entry of the server's whitelist.json, ops.json and banned-players.json, and the one form
// of a profile id that the launcher writes into them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/json.hpp"
#include "core/result.hpp"

namespace ruvo::server {

// Keys in this order; absent optional fields are left out. The server's own keys that are not
// listed here are dropped when the launcher rewrites a list.
struct Player {
    std::string uuid;
    std::string name;
    std::optional<std::string> reason;
    std::optional<std::string> created;
    std::optional<std::string> source;
    std::optional<std::string> expires;
    std::optional<std::uint8_t> level;
    std::optional<bool> bypasses_player_limit;

    bool operator==(const Player&) const = default;
};

constexpr auto json_fields(json::For<Player>) {
    return json::record<Player>("Player",
                                json::field("uuid", &Player::uuid),
                                json::field("name", &Player::name),
                                json::field("reason", &Player::reason).omit_if_none(),
                                json::field("created", &Player::created).omit_if_none(),
                                json::field("source", &Player::source).omit_if_none(),
                                json::field("expires", &Player::expires).omit_if_none(),
                                json::field("level", &Player::level).omit_if_none(),
                                json::field("bypassesPlayerLimit", &Player::bypasses_player_limit).omit_if_none())
        .object_only();
}

inline constexpr std::string_view invalid_profile_id_text = "Invalid Minecraft profile ID.";

// Hyphens anywhere are dropped; the 32 hexadecimal digits of either case that must remain are
// given back lower-case and grouped 8-4-4-4-12, else "Invalid Minecraft profile ID.".
Result<std::string> normalize_player_uuid(std::string_view uuid);

// The profile lookup's name for the same rule, for ids that come from the profile service.
inline Result<std::string> read_player_profile(std::string_view id) { return normalize_player_uuid(id); }

// A Java edition user name: 1 to 16 bytes, each an ASCII letter, digit or "_".
bool is_valid_player_name(std::string_view name);

}  // namespace ruvo::server
