#pragma once
// The accent colour of a picture, by a hue analysis of a 48 x 48 copy. Accent colours are texts
// of "#" and six lower-case hexadecimal digits.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/rgba_image.hpp"

namespace ruvo::desktop {

// The red, green and blue of "#rrggbb" (either case; any number of leading "#", surrounding
// white space allowed); nothing for anything else.
std::optional<std::array<std::uint8_t, 3>> parse_hex_color(std::string_view text);

// A nearly grey colour (saturation under 16 %) becomes "#000000" at a lightness of 16 % or
// less and "#ffffff" at 84 % or more; every other text is answered unchanged.
std::string normalize_accent_color(std::string_view text);

// The accent colour of a decoded picture; nothing when no pixel is opaque (alpha under 64).
std::optional<std::string> compute_image_accent(const core::RgbaImage& image);

}  // namespace ruvo::desktop
