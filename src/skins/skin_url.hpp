#pragma once
// Which skin addresses the launcher downloads: https only, and never a loopback, private,
// link-local or unspecified host, however the address spells it.

#include <string_view>

#include "core/http/url.hpp"
#include "core/result.hpp"

namespace ruvo::skins {

inline constexpr std::string_view invalid_skin_address_text = "Invalid skin address.";
inline constexpr std::string_view skin_needs_https_text = "Skins are only loaded over https.";

// The parsed address, or one of the two texts above. The scheme is judged before the host.
Result<core::http::Url> validate_skin_url(std::string_view address);

// Hosts a skin is never fetched from: 0.0.0.0, 10/8, 127/8, 172.16/12, 192.168/16,
// 169.254/16; ::, ::1, fc00::/7, fe80::/10 and IPv6 addresses that carry an IPv4 address
// (::ffff:a.b.c.d, ::a.b.c.d) by that address; localhost, *.localhost, *.local.
bool is_refused_skin_host(const core::http::UrlHost& host);

}  // namespace ruvo::skins
