#pragma once
// The requests that change what the account wears, to the Minecraft services' profile
// endpoints, and the texts of their refusals. Every one carries the account's bearer token.

#include <optional>
#include <string>
#include <string_view>

#include "core/http/message.hpp"

namespace ruvo::skins {

// "multipart/form-data; boundary=…" and the body: the "variant" part, then the "file" part
// ("skin.png", image/png) holding the bytes as they are.
struct MultipartForm {
    std::string content_type;
    std::string body;
};
MultipartForm skin_upload_form(std::string_view variant, std::string_view file_bytes, std::string_view boundary);

// POST /minecraft/profile/skins with the file as a multipart form.
core::http::Request skin_upload_request(std::string_view access_token, std::string_view variant,
                                        std::string_view file_bytes);
// POST /minecraft/profile/skins with {"url":…,"variant":…}.
core::http::Request skin_address_request(std::string_view access_token, std::string_view url,
                                         std::string_view variant);
// PUT /minecraft/profile/capes/active with {"capeId":…}; for no cape a DELETE without a body.
core::http::Request cape_request(std::string_view access_token, const std::optional<std::string>& cape_id);

// "{what} ({status}): {body}", with the standard phrase of the status (or "<unknown status
// code>") and the answer's body as it came.
std::string refusal_text(std::string_view what, const core::http::Response& response);

inline constexpr std::string_view upload_refused_words = "Could not upload skin";
inline constexpr std::string_view skin_refused_words = "Could not set skin";
inline constexpr std::string_view cape_refused_words = "Could not activate cape";
inline constexpr std::string_view cape_removal_refused_words = "Could not disable cape";

}  // namespace ruvo::skins
