/*
 * Builds, without sending, the requests that change an account's skin or cape, and words a refused
 * answer. The three request builders share profile_request for the method, address and bearer
 * header, then differ in the body: multipart for a file, JSON for an address or a cape id, none
 * for hiding the cape. Nothing is kept between calls, so the token is passed in each time.
 */
#include "skins/profile_requests.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/http/endpoints.hpp"
#include "core/http/status.hpp"
#include "core/json/dump.hpp"
#include "core/random.hpp"
#include "core/text/utf8.hpp"

namespace ruvo::skins {
namespace profile_requests_detail {

constexpr std::string_view skins_path = "/minecraft/profile/skins";
constexpr std::string_view active_cape_path = "/minecraft/profile/capes/active";

// The path is appended directly to the base address, so it must begin with a slash.
core::http::Request profile_request(std::string method, std::string_view path, std::string_view access_token) {
    core::http::Request request{.method = std::move(method),
                                .url = core::http::endpoints().minecraft_services + std::string(path)};
    request.headers.add("Authorization", fmt::format("Bearer {}", access_token));
    return request;
}

core::http::Request with_json_body(core::http::Request request, const nlohmann::ordered_json& body) {
    request.headers.add("Content-Type", "application/json");
    // The ordered JSON type keeps the keys as inserted, so "url" is written before "variant".
    request.body = json::dump_compact(body);
    return request;
}

}  // namespace profile_requests_detail

// The boundary must not occur in the variant or the file, or a reader would end that part too
// early. It is not checked here; skin_upload_request supplies a random one.
MultipartForm skin_upload_form(std::string_view variant, std::string_view file_bytes, std::string_view boundary) {
    std::string body;
    // The fixed text of the three pieces comes to about 160 bytes, so 256 leaves room and
    // appending a large file causes no reallocation.
    body.reserve(file_bytes.size() + variant.size() + 3 * boundary.size() + 256);
    body += fmt::format("--{}\r\nContent-Disposition: form-data; name=\"variant\"\r\n\r\n", boundary);
    body += variant;
    body += fmt::format("\r\n--{}\r\nContent-Disposition: form-data; name=\"file\"; filename=\"skin.png\"\r\n"
                        "Content-Type: image/png\r\n\r\n",
                        boundary);
    body += file_bytes;
    // The leading line break belongs to the delimiter, not to the file, so the file's bytes stay
    // exact. The two dashes after the boundary close the form.
    body += fmt::format("\r\n--{}--\r\n", boundary);
    return {fmt::format("multipart/form-data; boundary={}", boundary), std::move(body)};
}

core::http::Request skin_upload_request(std::string_view access_token, std::string_view variant,
                                        std::string_view file_bytes) {
    // Random, so no file can hold it by chance or by design.
    const std::string boundary = "ruvo-skin-" + core::random_hex_token().substr(0, 32);
    // Header and body must name the same boundary, so both come from this one call.
    auto form = skin_upload_form(variant, file_bytes, boundary);
    auto request = profile_requests_detail::profile_request("POST", profile_requests_detail::skins_path, access_token);
    request.headers.add("Content-Type", form.content_type);
    request.body = std::move(form.body);
    return request;
}

core::http::Request skin_address_request(std::string_view access_token, std::string_view url,
                                         std::string_view variant) {
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["url"] = url;
    body["variant"] = variant;
    return profile_requests_detail::with_json_body(
        profile_requests_detail::profile_request("POST", profile_requests_detail::skins_path, access_token), body);
}

core::http::Request cape_request(std::string_view access_token, const std::optional<std::string>& cape_id) {
    namespace detail = profile_requests_detail;
    // Only an absent id means removal. An empty string is still an id and goes out as a PUT.
    if (!cape_id) return detail::profile_request("DELETE", detail::active_cape_path, access_token);
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["capeId"] = *cape_id;
    return detail::with_json_body(detail::profile_request("PUT", detail::active_cape_path, access_token), body);
}

std::string refusal_text(std::string_view what, const core::http::Response& response) {
    // The body may hold any bytes; invalid UTF-8 is replaced so that the message remains valid
    // text.
    return fmt::format("{} ({}): {}", what, core::http::status_text_or_unknown(response.status),
                       core::decode_utf8_lossy(response.body));
}

}  // namespace ruvo::skins
