/*
 * Parses a skin address, checks its scheme and then its host, and hands back the parsed URL only
 * when both pass. The host check follows the kind the URL parser found: IPv4 and IPv6 hosts are
 * compared as numbers, domains as text.
 */
#include "skins/skin_url.hpp"

#include <algorithm>
#include <cstdint>

namespace ruvo::skins {
namespace skin_url_detail {

bool in_ipv4_block(std::uint32_t address, std::uint32_t block, int prefix) {
    const std::uint32_t mask = prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix);
    return (address & mask) == block;
}

bool is_refused_ipv4(std::uint32_t a) {
    return a == 0 || in_ipv4_block(a, 0x0A000000, 8) || in_ipv4_block(a, 0x7F000000, 8) ||
           in_ipv4_block(a, 0xAC100000, 12) || in_ipv4_block(a, 0xC0A80000, 16) || in_ipv4_block(a, 0xA9FE0000, 16);
}

bool is_refused_ipv6(const std::array<std::uint16_t, 8>& p) {
    const bool first_five_zero = std::all_of(p.begin(), p.begin() + 5, [](std::uint16_t piece) { return piece == 0; });
    const std::uint32_t low32 = (std::uint32_t{p[6]} << 16) | p[7];
    // ::ffff:a.b.c.d reaches a.b.c.d, and so may the old ::a.b.c.d; :: and ::1 sit among those.
    if (first_five_zero && p[5] == 0xFFFF) return is_refused_ipv4(low32);
    if (first_five_zero && p[5] == 0) return low32 <= 1 || is_refused_ipv4(low32);
    const bool unique_local = (p[0] & 0xFE00) == 0xFC00;
    const bool link_local = (p[0] & 0xFFC0) == 0xFE80;
    return unique_local || link_local;
}

bool is_local_name(std::string domain) {
    if (domain.ends_with('.')) domain.pop_back();  // "localhost." is the same name
    return domain == "localhost" || domain.ends_with(".localhost") || domain.ends_with(".local");
}

}  // namespace skin_url_detail

bool is_refused_skin_host(const core::http::UrlHost& host) {
    using core::http::HostKind;
    switch (host.kind) {
        case HostKind::ipv4: return skin_url_detail::is_refused_ipv4(host.ipv4);
        case HostKind::ipv6: return skin_url_detail::is_refused_ipv6(host.ipv6);
        case HostKind::domain: return skin_url_detail::is_local_name(host.domain);
        case HostKind::opaque:
        case HostKind::empty: return true;
    }
    return true;
}

Result<core::http::Url> validate_skin_url(std::string_view address) {
    auto url = core::http::parse_url(address);
    if (!url) return fail(std::string(invalid_skin_address_text));
    if (url->scheme != "https") return fail(std::string(skin_needs_https_text));
    // A URL without a host gets the same text as one with a refused host.
    if (!url->host || is_refused_skin_host(*url->host)) return fail(std::string(invalid_skin_address_text));
    return url;
}

}  // namespace ruvo::skins
