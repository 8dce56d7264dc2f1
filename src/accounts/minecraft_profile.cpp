/*
 * Loads the player's own Minecraft profile with an access token and brings its texture data into
 * one form. The body is decoded, parsed and then normalised, so callers of the fetch get https
 * addresses and lower-case skin variants. The two read functions only parse and leave the values
 * as they were sent.
 */
#include "accounts/minecraft_profile.hpp"

#include <fmt/format.h>

#include "accounts/xbox_auth.hpp"
#include "core/http/endpoints.hpp"
#include "core/json/json.hpp"
#include "core/runtime_asio.hpp"
#include "core/text/utf8.hpp"

namespace ruvo::accounts {

Result<OwnProfile> read_own_profile(std::string_view text) {
    return json::read_text<OwnProfile>(text, json::DepthLimit::whole_document);
}

Result<UsernameLookup> read_username_lookup(std::string_view text) {
    return json::read_text<UsernameLookup>(text, json::DepthLimit::whole_document);
}

boost::asio::awaitable<Result<OwnProfile>> fetch_minecraft_profile(core::http::HttpClient client,
                                                                   std::string access_token) {
    core::http::Request request{.url = core::http::endpoints().minecraft_services + "/minecraft/profile"};
    request.headers.add("Authorization", "Bearer " + access_token);
    auto response = co_await send_sign_in_request(client, std::move(request));
    if (!response) co_return fail(response.error());
    if (!response->is_success()) {
        // Only the status goes into this message; the body is not quoted.
        co_return fail(fmt::format("Could not load profile: {}", sign_in_status_text(response->status)));
    }
    auto profile = read_own_profile(core::decode_utf8_lossy(response->body));
    if (!profile) co_return fail(fmt::format("Invalid profile: {}", profile.error()));
    normalize_profile_textures(*profile);
    co_return std::move(*profile);
}

void normalize_profile_textures(OwnProfile& profile) {
    for (auto& skin : profile.skins) {
        skin.url = https_texture_url(std::move(skin.url));
        // Lower-casing lets later comparisons treat "SLIM" and "slim" alike.
        skin.variant = core::to_lower_unicode(skin.variant);
    }
    for (auto& cape : profile.capes) cape.url = https_texture_url(std::move(cape.url));
}

std::string https_texture_url(std::string url) {
    constexpr std::string_view plain = "http://";
    if (const auto at = url.find(plain); at != std::string::npos) url.replace(at, plain.size(), "https://");
    return url;
}

}  // namespace ruvo::accounts
