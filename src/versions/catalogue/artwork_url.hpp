#pragma once
// The check of an artwork address from the front end or from a redirect: https only, and only
// hosts of the configured allow-list.

#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::versions {

struct ArtworkUrl {
    std::string text;  // the address to request: trimmed, tabs and line breaks taken out
    std::string host;  // lower case, trailing dots removed
};

// The parsed address, or "Invalid artwork URL", "Artwork URL must be HTTPS" or "Artwork host is
// not allowed". Port, path and query are not examined.
Result<ArtworkUrl> validate_artwork_url(std::string_view url);

// True when `host` (normalised) is `domain` or a sub-domain of it at any depth.
bool host_in_domain(std::string_view host, std::string_view domain);

// True for the maker's site and its sub-domains, whose artwork the catalogue's client fetches.
bool is_maker_site_host(std::string_view host);

}  // namespace ruvo::versions
