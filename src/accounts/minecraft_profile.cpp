#include "accounts/minecraft_profile.hpp"

#include <fmt/format.h>

#include "accounts/xbox_auth.hpp"
#include "core/http/endpoints.hpp"
#include "core/json/json.hpp"
#include "core/runtime_asio.hpp"
#include "core/text/utf8.hpp"

namespace ruvo::accounts {
namespace minecraft_profile_detail {

template <class T>
Result<T> read_whole_document(std::string_view text) {
    json::TextReader reader(text);
    reader.count_skipped_levels();
    T out{};
    if (!json::read_at(reader, out) || !reader.end_of_document()) return fail(reader.error());
    return out;
}

void upgrade_first_http(std::string& url) {
    constexpr std::string_view plain = "http://";
    if (const auto at = url.find(plain); at != std::string::npos) url.replace(at, plain.size(), "https://");
}

}  // namespace minecraft_profile_detail

Result<OwnProfile> read_own_profile(std::string_view text) {
    return minecraft_profile_detail::read_whole_document<OwnProfile>(text);
}

Result<UsernameLookup> read_username_lookup(std::string_view text) {
    return minecraft_profile_detail::read_whole_document<UsernameLookup>(text);
}

boost::asio::awaitable<Result<OwnProfile>> fetch_minecraft_profile(core::http::HttpClient client,
                                                                   std::string access_token) {
    core::http::Request request{.url = core::http::endpoints().minecraft_services + "/minecraft/profile"};
    request.headers.add("Authorization", "Bearer " + access_token);
    auto response = co_await send_sign_in_request(client, std::move(request));
    if (!response) co_return fail(response.error());
    if (!response->is_success()) {
        co_return fail(fmt::format("Could not load profile: {}", sign_in_status_text(response->status)));
    }
    auto profile = read_own_profile(core::decode_utf8_lossy(response->body));
    if (!profile) co_return fail(fmt::format("Invalid profile: {}", profile.error()));
    normalize_profile_textures(*profile);
    co_return std::move(*profile);
}

void normalize_profile_textures(OwnProfile& profile) {
    for (auto& skin : profile.skins) {
        minecraft_profile_detail::upgrade_first_http(skin.url);
        skin.variant = core::to_lower_unicode(skin.variant);
    }
    for (auto& cape : profile.capes) minecraft_profile_detail::upgrade_first_http(cape.url);
}

}  // namespace ruvo::accounts
