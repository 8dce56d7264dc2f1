#pragma once
// The hosts the version picker's artwork tiles may come from, in the order they are checked.
// A host is allowed when it is one of these domains or a sub-domain of one at any depth.

#include <array>
#include <string_view>

namespace ruvo::config {

// The maker's site: its artwork goes through the catalogue's own HTTP client.
inline constexpr std::string_view maker_site_domain = "ruvo.example";

inline constexpr std::array<std::string_view, 5> artwork_host_allow_list{
    "minecraft.wiki",             // the game's community wiki
    "static.wikia.nocookie.net",  // images of the older wiki on its hosting platform
    "minecraft.net",              // the game's official site
    "gamespot.com",               // a games news site
    maker_site_domain,
};

}  // namespace ruvo::config
