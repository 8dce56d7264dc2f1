#pragma once
// The friends state and online roster the front end caches for the mod, and the one-name body
// of the friend and world-invite routes.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json/json.hpp"
#include "core/http_server.hpp"
#include "social/lan_ipc_body.hpp"

namespace ruvo::social {

// The entries are the front end's and the mod's business: kept whole, objects with their keys
// in ascending order.
struct FriendsListData {
    std::vector<nlohmann::ordered_json> friends;
    std::vector<nlohmann::ordered_json> incoming;
    std::vector<nlohmann::ordered_json> outgoing;
    std::vector<nlohmann::ordered_json> blocked;
};

constexpr auto json_fields(json::For<FriendsListData>) {
    using json::field;
    return json::record<FriendsListData>("FriendsListData", field("friends", &FriendsListData::friends).or_empty(),
                                         field("incoming", &FriendsListData::incoming).or_empty(),
                                         field("outgoing", &FriendsListData::outgoing).or_empty(),
                                         field("blocked", &FriendsListData::blocked).or_empty());
}

struct PresenceRoster {
    bool synced = false;
    std::uint64_t generation = 0;
    std::uint64_t session = 0;
    std::vector<std::string> uuids;
};

constexpr auto json_fields(json::For<PresenceRoster>) {
    using json::field;
    return json::record<PresenceRoster>("PresenceRoster", field("synced", &PresenceRoster::synced).or_value(false),
                                        field("generation", &PresenceRoster::generation).or_value(0u),
                                        field("session", &PresenceRoster::session).or_value(0u),
                                        field("uuids", &PresenceRoster::uuids).or_empty());
}

// The name under any one of its four keys; as read, before trimming.
struct FriendUsernameKeys {
    std::optional<std::string> username;
    std::optional<std::string> friend_name;
    std::optional<std::string> name;
    std::optional<std::string> player;
};

constexpr auto json_fields(json::For<FriendUsernameKeys>) {
    using json::field;
    return json::record<FriendUsernameKeys>(
        "FriendUsernamePayload", field("username", &FriendUsernameKeys::username).omit_if_none(),
        field("friend", &FriendUsernameKeys::friend_name).omit_if_none(),
        field("name", &FriendUsernameKeys::name).omit_if_none(),
        field("player", &FriendUsernameKeys::player).omit_if_none());
}

struct FriendUsernamePayload {
    std::string username;
};

// Exactly one of the four keys, holding text.
std::expected<FriendUsernamePayload, BodyRejection> read_friend_username(const core::http_server::Request& request);

// Objects' keys put in ascending order, all the way down.
nlohmann::ordered_json with_sorted_keys(const nlohmann::ordered_json& value);

}  // namespace ruvo::social
