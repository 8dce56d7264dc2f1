#pragma once
// URLs read by the WHATWG URL rules, which browsers and the services' own links follow: the
// scheme and a special scheme's host lower-cased, IPv4 in any of its number forms, IPv6, names
// mapped to ASCII, relative references resolved. The HTTP client hands libcurl the serialisation,
// so what a caller checks and what is fetched name the same host.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/http/url_host.hpp"
#include "core/result.hpp"

namespace ruvo::core::http {

struct Url {
    std::string scheme;  // lower case, without its colon
    std::string username;
    std::string password;
    std::optional<UrlHost> host;          // none: the URL has no authority
    std::optional<std::uint16_t> port;    // none: the scheme's default
    std::vector<std::string> path;        // segments, percent-encoded
    std::optional<std::string> opaque_path;  // "data:…", "mailto:…"
    std::optional<std::string> query;     // without "?"
    std::optional<std::string> fragment;  // without "#"

    // http, https, ws, wss, ftp and file.
    bool special() const;
    std::string href() const;
};

// An absolute URL, or `input` resolved against `base`. Failures read "Invalid URL: …".
Result<Url> parse_url(std::string_view input, const Url* base = nullptr);

struct HttpUrl {
    std::string scheme;  // "http" or "https"
    std::string host;    // lower case; an IPv6 address keeps its brackets
    int port = 0;        // the scheme's default when the URL names none
    std::string href;    // the serialisation that is sent
    std::string username;                 // empty: none
    std::string password;                 // empty: none
    std::optional<std::string> fragment;  // without "#"; an empty one is still there

    // "https://host:443": two URLs with equal origins may share credentials.
    std::string origin() const;
};

// Refuses every scheme but http and https, and malformed URLs, with a text for the user.
Result<HttpUrl> parse_http_url(std::string_view url);
// The same for a URL already parsed.
Result<HttpUrl> to_http_url(const Url& parsed);

// `reference` (absolute, or relative as in a Location header) resolved against `base`.
Result<std::string> resolve_url(std::string_view base, std::string_view reference);

}  // namespace ruvo::core::http
