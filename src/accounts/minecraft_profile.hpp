#pragma once
// The Minecraft profile of a signed-in account (id, name, the skins and capes it owns) for the
// skin and cape commands, and the Mojang API's answer to a look-up of a player by name.

#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/http/client.hpp"
#include "core/json/schema.hpp"
#include "core/result.hpp"

namespace ruvo::accounts {

struct OwnedSkin {
    std::string id;
    std::string state;  // "active" in any ASCII case marks the worn skin
    std::string url;
    std::string variant;  // the model, "classic" or "slim" once normalized

    bool operator==(const OwnedSkin&) const = default;
};

struct OwnedCape {
    std::string id;
    std::string state;  // "active" in any ASCII case marks the shown cape
    std::string url;
    std::string alias;

    bool operator==(const OwnedCape&) const = default;
};

struct OwnProfile {
    std::string id;
    std::string name;
    std::vector<OwnedSkin> skins;
    std::vector<OwnedCape> capes;

    bool operator==(const OwnProfile&) const = default;
};

struct UsernameLookup {
    std::string id;
    std::string name;

    bool operator==(const UsernameLookup&) const = default;
};

constexpr auto json_fields(json::For<OwnedSkin>) {
    using json::field;
    return json::record<OwnedSkin>("OwnedSkin", field("id", &OwnedSkin::id), field("state", &OwnedSkin::state),
                                   field("url", &OwnedSkin::url), field("variant", &OwnedSkin::variant));
}

constexpr auto json_fields(json::For<OwnedCape>) {
    using json::field;
    return json::record<OwnedCape>("OwnedCape", field("id", &OwnedCape::id), field("state", &OwnedCape::state),
                                   field("url", &OwnedCape::url), field("alias", &OwnedCape::alias).or_empty());
}

constexpr auto json_fields(json::For<OwnProfile>) {
    using json::field;
    return json::record<OwnProfile>("OwnProfile", field("id", &OwnProfile::id), field("name", &OwnProfile::name),
                                    field("skins", &OwnProfile::skins).or_empty(),
                                    field("capes", &OwnProfile::capes).or_empty());
}

constexpr auto json_fields(json::For<UsernameLookup>) {
    using json::field;
    return json::record<UsernameLookup>("UsernameLookup", field("id", &UsernameLookup::id),
                                        field("name", &UsernameLookup::name));
}

// The readers of the records' text. Values may nest 127 levels, skipped ones included; messages
// end with " at line L column C". Instantiated once, in minecraft_profile.cpp.
Result<OwnProfile> read_own_profile(std::string_view text);
Result<UsernameLookup> read_username_lookup(std::string_view text);

// The account's profile with its textures normalized. One attempt, no cache.
boost::asio::awaitable<Result<OwnProfile>> fetch_minecraft_profile(core::http::HttpClient client,
                                                                   std::string access_token);

// Changes the first "http://" of every texture address into "https://" and lower-cases the
// skin models.
void normalize_profile_textures(OwnProfile& profile);

// The first "http://" of a texture address becomes "https://".
std::string https_texture_url(std::string url);

}  // namespace ruvo::accounts
