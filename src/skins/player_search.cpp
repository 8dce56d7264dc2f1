/*
 * Turns a typed player name into an id, a skin and a cape with two HTTP requests. The trimmed name
 * gives the id, the id gives the session profile, and the profile's textures property is base64
 * around a second JSON document. The steps depend on each other and block, so they run in sequence
 * inside one pool job. A known player without textures is still a result; other refused answers
 * and unreadable data are errors.
 */
#include "skins/player_search.hpp"

#include <fmt/format.h>

#include "accounts/minecraft_profile.hpp"
#include "core/http/clients.hpp"
#include "core/http/endpoints.hpp"
#include "core/http/status.hpp"
#include "core/json/json.hpp"
#include "core/runtime_asio.hpp"
#include "core/text/percent.hpp"
#include "core/text/utf8.hpp"
#include "skins/public_profiles.hpp"

namespace ruvo::skins {
namespace player_search_detail {

// The name is the service's spelling, not the typed one. Both addresses stay null and the variant
// keeps its default, "classic".
PlayerLookup without_textures(const search::UsernameLookup& found) {
    return PlayerLookup{.uuid = found.id, .username = found.name};
}

PlayerLookup lookup_from_payload(const search::UsernameLookup& found, const search::TexturesPayload& payload) {
    PlayerLookup lookup = without_textures(found);
    if (!payload.textures) return lookup;
    // The variant is read only along with a skin, so a player with just a cape keeps "classic".
    if (const auto& skin = payload.textures->skin) {
        lookup.skin_url = accounts::https_texture_url(skin->url);
        lookup.skin_variant = search::skin_variant_of(skin->metadata);
    }
    if (const auto& cape = payload.textures->cape) lookup.cape_url = accounts::https_texture_url(cape->url);
    return lookup;
}

}  // namespace player_search_detail

Result<search::UsernameLookup> fetch_username_lookup(const core::http::HttpClient& client, std::string_view name) {
    // The name is user input, so it is encoded before it becomes part of the path.
    const auto url = core::http::endpoints().mojang_api + "/users/profiles/minecraft/" + core::percent_encode(name);
    auto response = client.send(core::http::Request{.url = url});
    if (!response) return fail(response.error());
    // Tested before the general failure, so that an unknown name gets its own message.
    if (response->status == 404) return fail(fmt::format("No player named \"{}\" was found.", name));
    if (!response->is_success()) {
        return fail(fmt::format("Player search failed: {}", core::http::status_text_or_unknown(response->status)));
    }
    auto lookup = search::read_username_lookup(response->body);
    if (!lookup) return fail(std::string(undecodable_body_text));
    return lookup;
}

Result<PlayerLookup> fetch_player_lookup(const core::http::HttpClient& client, std::string_view name) {
    using namespace player_search_detail;
    auto found = fetch_username_lookup(client, name);
    if (!found) return fail(found.error());
    const auto url = core::http::endpoints().session_server + "/session/minecraft/profile/" +
                     core::percent_encode(found->id);
    auto response = client.send(core::http::Request{.url = url});
    if (!response) return fail(response.error());
    // 204 is itself a success status, so it must be caught before the body is read: its empty body
    // would fail as JSON.
    if (response->status == 404 || response->status == 204) return without_textures(*found);
    if (!response->is_success()) {
        return fail(fmt::format("Could not load profile: {}", core::http::status_text_or_unknown(response->status)));
    }
    auto profile = read_session_profile(response->body);
    if (!profile) return fail(std::string(undecodable_body_text));
    // The list is moved out, so profile's properties must not be used after this.
    const auto textures = find_textures_property(std::move(profile->properties));
    if (!textures) return without_textures(*found);
    auto decoded = decode_textures_value(*textures);
    if (!decoded) return fail(decoded.error());
    auto payload = search::read_textures_payload(*decoded);
    // Only the JSON error gets this prefix; a base64 error above is passed on in its own words.
    if (!payload) return fail("Invalid texture data: " + payload.error());
    return lookup_from_payload(*found, *payload);
}

boost::asio::awaitable<Result<PlayerLookup>> search_player(std::string username) {
    return core::await_blocking([username = std::move(username)]() -> Result<PlayerLookup> {
        // This view points into the captured username, which lives as long as the job.
        const auto name = core::trim_white_space(username);
        // A name of nothing but white space ends here, before any request is sent.
        if (name.empty()) return fail(std::string(empty_player_name_text));
        return fetch_player_lookup(core::http::shared_http_client(), name);
    });
}

std::string serialize_player_lookup(const PlayerLookup& lookup) { return json::write_record_compact(lookup); }

}  // namespace ruvo::skins
