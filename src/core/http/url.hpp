#pragma once
// The few URL facts the HTTP client needs: is it http or https, whose origin is it, and where a
// redirect's Location points.

#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::core::http {

struct HttpUrl {
    std::string scheme;  // "http" or "https"
    std::string host;    // lower case; an IPv6 address keeps its brackets
    int port = 0;        // the scheme's default when the URL names none

    // "https://host:443": two URLs with equal origins may share credentials.
    std::string origin() const;
};

// Refuses every scheme but http and https, and malformed URLs, with a text for the user.
Result<HttpUrl> parse_http_url(std::string_view url);

// `reference` (absolute, or relative as in a Location header) resolved against `base`.
Result<std::string> resolve_url(std::string_view base, std::string_view reference);

}  // namespace ruvo::core::http
