#include "versions/catalogue/artwork_url.hpp"

#include <algorithm>

#include "config/artwork_hosts.hpp"
#include "core/http/url.hpp"
#include "core/text/utf8.hpp"

namespace ruvo::versions {

namespace artwork_url_detail {

constexpr std::string_view invalid_text = "Invalid artwork URL";
constexpr std::string_view not_https_text = "Artwork URL must be HTTPS";
constexpr std::string_view not_allowed_text = "Artwork host is not allowed";

// As a browser reads an address: leading and trailing controls and spaces trimmed, tabs and line
// breaks inside dropped, and backslashes before the query taken as slashes.
std::string browser_form(std::string_view url) {
    const auto is_edge = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!url.empty() && is_edge(url.front())) url.remove_prefix(1);
    while (!url.empty() && is_edge(url.back())) url.remove_suffix(1);
    std::string text;
    bool in_query = false;
    for (const char c : url) {
        if (c == '\t' || c == '\n' || c == '\r') continue;
        if (c == '?' || c == '#') in_query = true;
        text.push_back(c == '\\' && !in_query ? '/' : c);
    }
    return text;
}

// The scheme in lower case: a letter, then letters, digits, "+", "-" or ".", up to a colon.
std::string scheme_of(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return {};
    const auto scheme = url.substr(0, colon);
    const auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!is_alpha(scheme.front())) return {};
    const bool valid = std::ranges::all_of(scheme, [&](char c) {
        return is_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    });
    return valid ? core::to_lower_ascii(scheme) : std::string();
}

}  // namespace artwork_url_detail

bool host_in_domain(std::string_view host, std::string_view domain) {
    if (host == domain) return true;
    return host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
}

bool is_maker_site_host(std::string_view host) { return host_in_domain(host, config::maker_site_domain); }

Result<ArtworkUrl> validate_artwork_url(std::string_view url) {
    namespace d = artwork_url_detail;
    ArtworkUrl artwork{.text = d::browser_form(url), .host = {}};
    const std::string scheme = d::scheme_of(artwork.text);
    if (scheme.empty()) return fail(std::string(d::invalid_text));
    if (scheme != "https") {
        // A plain http address must still be one, or it is no address at all.
        if (scheme == "http" && !core::http::parse_http_url(artwork.text)) return fail(std::string(d::invalid_text));
        return fail(std::string(d::not_https_text));
    }
    auto parsed = core::http::parse_http_url(artwork.text);
    if (!parsed) return fail(std::string(d::invalid_text));
    artwork.host = core::to_lower_ascii(parsed->host);
    while (artwork.host.ends_with('.')) artwork.host.pop_back();
    const bool allowed = std::ranges::any_of(config::artwork_host_allow_list, [&](std::string_view domain) {
        return host_in_domain(artwork.host, domain);
    });
    if (!allowed) return fail(std::string(d::not_allowed_text));
    return artwork;
}

}  // namespace ruvo::versions
