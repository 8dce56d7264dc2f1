#pragma once
// Absolute URLs as the configuration and the access check need them: scheme, host, port, path.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::config {

struct ParsedUrl {
    std::string text;    // the URL as given
    std::string scheme;  // lower case
    bool has_authority = false;
    std::string host;    // lower case; empty without an authority
    std::optional<std::uint16_t> port;
    std::string path;    // without query and fragment
    std::string query;   // after "?", without it
    std::string fragment;
};

// Reads an absolute URL ("scheme:" then, for a hierarchical URL, "//host[:port]" and a path).
// Spaces and control characters are refused; so are http, https, ws and wss without a host.
Result<ParsedUrl> parse_url(std::string_view text);

// The port in effect: the explicit one, else the scheme's default (80/443), else none.
std::optional<std::uint16_t> effective_port(const ParsedUrl& url);

// Whether two URLs share scheme, host and effective port.
bool same_origin(const ParsedUrl& a, const ParsedUrl& b);

// "scheme://host[:port]" of a URL with an authority.
std::string origin_text(const ParsedUrl& url);

}  // namespace ruvo::config
