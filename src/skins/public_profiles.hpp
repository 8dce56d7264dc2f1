#pragma once
// The steps both public-profile readers share: the textures property, its base64 and the
// texture addresses' upgrade to https.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace ruvo::skins {

// The value of the first property named exactly "textures", or none. Works on both record
// sets' SessionProperty.
template <class Property>
std::optional<std::string> find_textures_property(std::vector<Property> properties) {
    for (auto& property : properties) {
        if (property.name == "textures") return std::move(property.value);
    }
    return std::nullopt;
}

// Strict padded standard base64; the error names the offending byte and its offset.
Result<std::string> decode_textures_value(std::string_view value);

// The first "http://" of the address becomes "https://".
std::string https_texture_url(std::string url);

}  // namespace ruvo::skins
