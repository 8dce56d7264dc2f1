#pragma once
// One decoder per image format, each over a library of the system except BMP and ICO.

#include <cstdint>
#include <string_view>

#include "core/result.hpp"
#include "core/rgba_image.hpp"

namespace ruvo::desktop::detail {

Result<core::RgbaImage> decode_png(std::string_view bytes);
Result<core::RgbaImage> decode_jpeg(std::string_view bytes);
Result<core::RgbaImage> decode_gif(std::string_view bytes);
Result<core::RgbaImage> decode_bmp(std::string_view bytes);
Result<core::RgbaImage> decode_webp(std::string_view bytes);
Result<core::RgbaImage> decode_ico(std::string_view bytes);

// A transparent picture of this size, or the refusal of one too large to decode.
Result<core::RgbaImage> blank_image(std::uint64_t width, std::uint64_t height);

}  // namespace ruvo::desktop::detail
