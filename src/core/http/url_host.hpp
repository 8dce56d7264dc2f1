#pragma once
// The host of a URL as the WHATWG URL rules read it: a domain mapped to ASCII, an IPv4 address in
// any of its number forms, an IPv6 address, or the opaque host of a non-special scheme.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::core::http {

enum class HostKind { domain, ipv4, ipv6, opaque, empty };

struct UrlHost {
    HostKind kind = HostKind::empty;
    std::string domain;                 // domain (ASCII, lower case) or opaque host text
    std::uint32_t ipv4 = 0;             // when kind is ipv4
    std::array<std::uint16_t, 8> ipv6{};  // when kind is ipv6, most significant piece first

    // "example.com", "127.0.0.1", "[::1]".
    std::string serialize() const;

    bool operator==(const UrlHost&) const = default;
};

// `input` is the host part of an authority, still percent-encoded. `special` is true for the
// schemes with a host of their own rules (http, https, ws, wss, ftp, file).
Result<UrlHost> parse_url_host(std::string_view input, bool special);

// IPv4 dotted decimal; IPv6 in its shortest form without brackets.
std::string ipv4_text(std::uint32_t address);
std::string ipv6_text(const std::array<std::uint16_t, 8>& address);

}  // namespace ruvo::core::http
