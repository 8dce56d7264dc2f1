#pragma once
// A decoded picture in memory, as the icon and colour code passes it around.

#include <cstdint>
#include <vector>

namespace ruvo::core {

struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Rows top to bottom, each pixel red, green, blue, alpha; alpha is not premultiplied.
    std::vector<std::uint8_t> pixels;

    bool operator==(const RgbaImage&) const = default;
};

}  // namespace ruvo::core
