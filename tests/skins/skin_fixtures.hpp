#pragma once
// Skins for the skin tests: drawn by ImageMagick into real PNG files, or made in memory.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/rgba_image.hpp"

namespace ruvo::test {

using SkinRgba = std::array<std::uint8_t, 4>;

struct SkinDrawing {
    std::uint32_t width = 64;
    std::uint32_t height = 64;
    SkinRgba face{200, 100, 0, 255};        // the 8 × 8 block at (8, 8)
    std::optional<SkinRgba> hat;            // the 8 × 8 block at (40, 8)
    std::string format = "PNG32";           // ImageMagick's output format
};

// The bytes of the file `convert` writes for the drawing; the rest of the skin is transparent.
std::string draw_skin_file(const SkinDrawing& drawing);

// The pixels of a data URL's PNG; fails the test when it is not one.
core::RgbaImage decode_icon_data_url(const std::string& data_url);

SkinRgba icon_pixel(const core::RgbaImage& image, std::uint32_t x, std::uint32_t y);

}  // namespace ruvo::test
