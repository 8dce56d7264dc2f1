/*
 * Finds a skin's address by id and turns it into a head icon. An id that matches a stored account
 * is first asked for through that account's own profile; if this yields no address, or the id
 * isn't stored, the public session profile is read. The address found then goes to the image
 * fetch. Everything here blocks except the command, which moves the work to the blocking pool.
 */
#include "skins/skin_head_lookup.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "accounts/account_store.hpp"
#include "accounts/minecraft_profile.hpp"
#include "core/http/clients.hpp"
#include "core/http/endpoints.hpp"
#include "core/http/headers.hpp"
#include "core/http/status.hpp"
#include "core/runtime_asio.hpp"
#include "core/text/percent.hpp"
#include "skins/public_profiles.hpp"
#include "skins/skin_head_records.hpp"
#include "skins/skin_image_fetch.hpp"
#include "skins/player_search.hpp"

namespace ruvo::skins {

std::optional<std::string> own_profile_skin_url(const core::http::HttpClient& client, const std::string& access_token) {
    core::http::Request request{.url = core::http::endpoints().minecraft_services + "/minecraft/profile"};
    request.headers.add("Authorization", "Bearer " + access_token);
    auto response = client.send(request);
    // Transport errors, bad statuses, unreadable bodies and empty skin lists all end as nothing,
    // which lets the caller fall back to the session server.
    if (!response || !response->is_success()) return std::nullopt;
    auto profile = head::read_profile_skins(response->body);
    if (!profile || profile->skins.empty()) return std::nullopt;
    const auto& skins = profile->skins;
    const auto active = std::ranges::find_if(skins, [](const head::McSkinEntry& skin) {
        return core::http::iequals(skin.state, "ACTIVE");
    });
    // With no active entry the first skin is taken; the list was checked above to be non-empty.
    return accounts::https_texture_url(active != skins.end() ? active->url : skins.front().url);
}

Result<std::string> session_skin_url(const core::http::HttpClient& client, std::string_view id) {
    std::string plain_id(id);
    // The session request uses the id without dashes: "ab-cd" is sent as "abcd".
    std::erase(plain_id, '-');
    const auto url = core::http::endpoints().session_server + "/session/minecraft/profile/" +
                     core::percent_encode(plain_id);
    auto response = client.send(core::http::Request{.url = url});
    if (!response) return fail(response.error());
    // 204 counts as a success status, so it must be caught before the success check or its body
    // would be read as a profile.
    if (response->status == 404 || response->status == 204) return fail(std::string(no_public_skin_text));
    if (!response->is_success()) {
        return fail(fmt::format("Session profile request failed: {}",
                                core::http::status_text_or_unknown(response->status)));
    }
    auto profile = read_session_profile(response->body);
    if (!profile) return fail(std::string(undecodable_body_text));
    const auto textures = find_textures_property(std::move(profile->properties));
    if (!textures) return fail(std::string(no_textures_property_text));
    // The property's value is itself an encoded JSON document, so it is decoded first and then
    // parsed on its own.
    auto decoded = decode_textures_value(*textures);
    if (!decoded) return fail("Textures base64 decode failed: " + decoded.error());
    auto payload = head::read_textures_payload(*decoded);
    if (!payload) return fail("Textures JSON invalid: " + payload.error());
    // Both levels are optional in the payload; either one absent means there is no skin address to
    // give.
    if (!payload->textures || !payload->textures->skin) return fail(std::string(no_skin_texture_text));
    return accounts::https_texture_url(payload->textures->skin->url);
}

Result<std::string> skin_head_for(const core::AppHandle* app, std::string_view id,
                                  const core::http::HttpClient& client) {
    auto store = accounts::load_account_store(app);
    if (!store) return fail(store.error());
    std::optional<std::string> address;
    // The comparison is exact, so an id whose dashes or letter case differ from the stored form
    // goes straight to the public profile.
    const auto account = std::ranges::find_if(store->accounts, [&](const auto& stored) { return stored.id == id; });
    if (account != store->accounts.end()) address = own_profile_skin_url(client, account->mc_access_token);
    if (!address) {
        auto public_address = session_skin_url(client, id);
        if (!public_address) return fail(public_address.error());
        address = std::move(*public_address);
    }
    // A failed download is the answer: it never sends the look-up on to the session server.
    return fetch_skin_image_now(*address, client);
}

boost::asio::awaitable<Result<std::string>> get_skin_head(std::shared_ptr<core::AppHandle> app, std::string id) {
    // The closure owns `app` and `id`, since the work runs after this function has returned its
    // awaitable.
    return core::await_blocking([app = std::move(app), id = std::move(id)] {
        return skin_head_for(app.get(), id, core::http::shared_http_client());
    });
}

}  // namespace ruvo::skins
