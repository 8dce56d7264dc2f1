#pragma once
// Answers the pages' requests on the application's own asset origin from the asset table.

#include <optional>
#include <string>
#include <string_view>

#include "config/app_config.hpp"
#include "config/asset_table.hpp"
#include "config/content_security_policy.hpp"
#include "core/result.hpp"

namespace ruvo::config {

// "/" and "\" separate; empty and "." segments vanish; ".." stays as written. Always begins
// with "/" and never ends with one, except the bare "/".
std::string asset_key(std::string_view path);

struct ServedAsset {
    std::string bytes;
    std::string mime_type;
    std::optional<std::string> policy_header;  // for HTML pages, when a policy is configured
};

// The asset for a request path, falling back to "<path>.html", "<path>/index.html" and
// "index.html"; fails with "asset not found: <path>".
Result<ServedAsset> serve_asset(const AssetTable& table, const SecuritySettings& security, std::string_view path,
                                const NonceSource& nonce = secure_nonce);

struct AssetResponse {
    int status = 200;
    HeaderList headers;
    std::string body;
};

// A request on the asset origin ("ruvo://localhost"): query and fragment ignored, the origin
// taken off the front, the rest served.
AssetResponse answer_asset_request(const AssetTable& table, const SecuritySettings& security,
                                   std::string_view asset_origin, std::string_view request_url,
                                   std::string_view window_origin, const NonceSource& nonce = secure_nonce);

}  // namespace ruvo::config
