#pragma once
// The head icon of any account or player by id: a stored account's own profile first (with its
// token as stored), else the public session profile; then the skin's face as a data URL.

#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/http/client.hpp"
#include "core/result.hpp"

namespace ruvo::core {
class AppHandle;
}

namespace ruvo::skins {

inline constexpr std::string_view no_public_skin_text = "No public skin found for this account";
inline constexpr std::string_view no_textures_property_text = "Session profile has no textures property";
inline constexpr std::string_view no_skin_texture_text = "Session profile has no skin texture";

// The command: the data URL, or the first failure's text.
boost::asio::awaitable<Result<std::string>> get_skin_head(std::shared_ptr<core::AppHandle> app, std::string id);

// The same, blocking, with the given client.
Result<std::string> skin_head_for(const core::AppHandle* app, std::string_view id,
                                  const core::http::HttpClient& client);

// The skin address of the own profile behind `access_token`, or nothing on any failure.
std::optional<std::string> own_profile_skin_url(const core::http::HttpClient& client, const std::string& access_token);

// The skin address of the public session profile of `id` (dashes dropped).
Result<std::string> session_skin_url(const core::http::HttpClient& client, std::string_view id);

}  // namespace ruvo::skins
