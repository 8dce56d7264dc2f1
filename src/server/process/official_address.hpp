#pragma once
// Where the official server comes from: Mojang's three HTTPS hosts and nothing else, so a
// tampered manifest or metadata record cannot point the installer at another site.

#include <array>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::server {

inline constexpr std::array<std::string_view, 3> official_hosts{
    "launcher.mojang.com", "piston-meta.mojang.com", "piston-data.mojang.com"};

inline constexpr std::string_view invalid_official_url_text = "Invalid official download URL.";
inline constexpr std::string_view outside_official_hosts_text =
    "Server downloads must come directly from Mojang's HTTPS endpoints.";

// The address as it will be requested (the parsed form, not the text given), or why it is refused.
Result<std::string> check_official_download_url(std::string_view address);

// The version manifest on the metadata host of the endpoints record.
std::string official_manifest_url();

}  // namespace ruvo::server
