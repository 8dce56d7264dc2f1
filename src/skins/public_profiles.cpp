#include "skins/public_profiles.hpp"

#include "core/base64.hpp"

namespace ruvo::skins {

Result<std::string> decode_textures_value(std::string_view value) { return core::decode_base64_explained(value); }

std::string https_texture_url(std::string url) {
    constexpr std::string_view plain = "http://";
    if (const auto at = url.find(plain); at != std::string::npos) url.replace(at, plain.size(), "https://");
    return url;
}

}  // namespace ruvo::skins
