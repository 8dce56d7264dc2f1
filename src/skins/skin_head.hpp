#pragma once
// The face of a skin as a small icon: the 8 × 8 face with the hat layer blended over it, scaled
// up by nearest neighbour, and the PNG data URL the front end shows without loading anything.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "core/rgba_image.hpp"

namespace ruvo::skins {

inline constexpr std::uint32_t head_icon_size = 32;
inline constexpr std::string_view png_data_url_prefix = "data:image/png;base64,";

// A size × size face; a skin narrower than 64 or lower than 32 pixels gives a uniform grey
// (120, 120, 120, 255). The hat layer is used from 64 pixels high on.
core::RgbaImage render_skin_head(const core::RgbaImage& skin, std::uint32_t size);

// "data:image/png;base64," and the picture as an 8-bit RGBA PNG.
Result<std::string> png_data_url(const core::RgbaImage& image);

}  // namespace ruvo::skins
