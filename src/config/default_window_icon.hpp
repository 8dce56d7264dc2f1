#pragma once
// The icon the shell gives a window by default: the product emblem, 16 by 16 pixels.

#include <cstdint>
#include <span>

namespace ruvo::config {

struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::span<const std::uint8_t> rgba;  // rows top to bottom, red, green, blue, alpha
};

// Refers to constant pixels of the program.
RgbaImage default_window_icon();

}  // namespace ruvo::config
