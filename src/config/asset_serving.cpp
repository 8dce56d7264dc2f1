/*
 * Turns a request URL into an embedded file with its headers. answer_asset_request reduces the URL
 * to a path; serve_asset normalises that path, tries the fallbacks and puts HTML pages through the
 * content security policy. Two names stay in play: the normalised request path goes into the MIME
 * type, while the key actually found decides whether the policy applies.
 */
#include "config/asset_serving.hpp"

#include <array>

#include "config/mime_type.hpp"
#include "core/text/percent.hpp"
#include "core/text/utf8.hpp"

namespace ruvo::config {
namespace {

// Steps 1 to 3 of serving: one trailing "/" off, decoded, "index.html" for nothing, one leading "/" off.
std::string request_path(std::string_view path) {
    // The slash comes off before decoding, so an encoded "%2F" at the end is not removed here.
    // "/docs/" becomes "docs", and "/" becomes empty and so "index.html".
    if (path.ends_with('/')) path.remove_suffix(1);
    auto decoded = core::decode_utf8_lossy(core::percent_decode(path));
    if (decoded.empty()) return "index.html";
    if (decoded.starts_with('/')) decoded.erase(0, 1);
    return decoded;
}

struct Found {
    std::string key;
    std::string bytes;
};

// "about" is tried as "/about", "/about.html", "/about/index.html" and finally "/index.html". An
// unknown path therefore gets the index page, and the search fails only if that cannot be read
// either.
std::optional<Found> find_with_fallbacks(const AssetTable& table, const std::string& path) {
    const std::array candidates = {asset_key(path), asset_key(path + ".html"), asset_key(path + "/index.html"),
                                   asset_key("index.html")};
    for (const auto& key : candidates) {
        // A damaged stream also yields nothing, so the search moves on to the next candidate just
        // as for an absent file.
        if (auto bytes = table.find(key)) return Found{key, std::move(*bytes)};
    }
    return std::nullopt;
}

}  // namespace

std::string asset_key(std::string_view path) {
    std::string key;
    std::size_t start = 0;
    // With "<=" a path ending in a separator gets one more round; substr at exactly size() is
    // valid and gives an empty segment, which is skipped. "a//b\./c" becomes "/a/b/c".
    while (start <= path.size()) {
        const auto end = path.find_first_of("/\\", start);
        const auto segment = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!segment.empty() && segment != ".") {
            key += '/';
            key += segment;
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return key.empty() ? "/" : key;
}

Result<ServedAsset> serve_asset(const AssetTable& table, const SecuritySettings& security, std::string_view path,
                                const NonceSource& nonce) {
    const auto wanted = request_path(path);
    auto found = find_with_fallbacks(table, wanted);
    if (!found) return fail("asset not found: " + wanted);
    ServedAsset served{std::move(found->bytes), {}, std::nullopt};
    if (found->key.ends_with(".html")) {
        auto text = core::decode_utf8_lossy(served.bytes);
        if (security.policy) {
            // Looked up by the key that was found, so a page reached through a fallback gets the
            // hashes of its own contents.
            const auto hashes = table.page_hashes(found->key);
            auto page = policy_for_page(*security.policy, security.policy_exemptions, std::move(text), hashes, nonce);
            text = std::move(page.page_text);
            served.policy_header = std::move(page.header);
        }
        served.bytes = std::move(text);
    }
    // The requested path decides, so a fallback to the page keeps the extension asked for.
    served.mime_type = std::string(mime_type_for(served.bytes, wanted));
    return served;
}

AssetResponse answer_asset_request(const AssetTable& table, const SecuritySettings& security,
                                   std::string_view asset_origin, std::string_view request_url,
                                   std::string_view window_origin, const NonceSource& nonce) {
    auto url = request_url.substr(0, request_url.find_first_of("?#"));
    std::string_view path;
    if (url.starts_with(asset_origin) && (url.size() == asset_origin.size() || url[asset_origin.size()] == '/')) {
        path = url.substr(asset_origin.size());
    }
    AssetResponse response;
    auto served = serve_asset(table, security, path, nonce);
    if (!served) {
        response.status = 500;
        // The error carries the allowed origin too, since a cross-origin page could not read the
        // text without it.
        response.headers = {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", std::string(window_origin)}};
        response.body = std::move(served.error());
        return response;
    }
    response.headers = {{"Content-Type", served->mime_type},
                        {"Access-Control-Allow-Origin", std::string(window_origin)}};
    if (served->policy_header) response.headers.emplace_back("Content-Security-Policy", *served->policy_header);
    if (security.extra_headers) {
        // Extra headers are appended and replace nothing, so a name already set above appears
        // twice.
        response.headers.insert(response.headers.end(), security.extra_headers->begin(), security.extra_headers->end());
    }
    response.body = std::move(served->bytes);
    return response;
}

}  // namespace ruvo::config
