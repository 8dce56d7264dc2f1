/*
 * Draws a small icon from a character grid at compile time and hands out a view of the finished
 * pixels. paint() turns each grid cell into four bytes, and icon_pixels keeps the result in static
 * storage, so the span returned to callers never dangles.
 */
#include "config/default_window_icon.hpp"

#include <array>
#include <string_view>

namespace ruvo::config {
namespace {

// "." transparent, "b" the blue square, "w" the white emblem.
constexpr std::array<std::string_view, 16> art = {
    ".bbbbbbbbbbbbbb.",
    "bbbbbbbbbbbbbbbb",
    "bbbwwwwwwwbbbbbb",
    "bbbwwwwwwwwbbbbb",
    "bbbwwbbbbwwwbbbb",
    "bbbwwbbbbbwwbbbb",
    "bbbwwbbbbwwwbbbb",
    "bbbwwwwwwwwbbbbb",
    "bbbwwwwwwwbbbbbb",
    "bbbwwbbwwwbbbbbb",
    "bbbwwbbbwwwbbbbb",
    "bbbwwbbbbwwwbbbb",
    "bbbwwbbbbbwwwbbb",
    "bbbwwbbbbbbwwbbb",
    "bbbbbbbbbbbbbbbb",
    ".bbbbbbbbbbbbbb.",
};

constexpr std::array<std::uint8_t, 16 * 16 * 4> paint() {
    std::array<std::uint8_t, 16 * 16 * 4> pixels{};
    for (std::size_t row = 0; row < 16; ++row) {
        for (std::size_t column = 0; column < 16; ++column) {
            const char cell = art[row][column];
            // Any character other than "w" and "b" becomes fully transparent.
            const std::array<std::uint8_t, 4> colour = cell == 'w'   ? std::array<std::uint8_t, 4>{255, 255, 255, 255}
                                                       : cell == 'b' ? std::array<std::uint8_t, 4>{37, 99, 235, 255}
                                                                     : std::array<std::uint8_t, 4>{0, 0, 0, 0};
            for (std::size_t channel = 0; channel < 4; ++channel) {
                // Pixels lie row by row, four bytes each. Row 2, column 3 is a "w" and fills bytes
                // (2 * 16 + 3) * 4 = 140 to 143 with 255.
                pixels[(row * 16 + column) * 4 + channel] = colour[channel];
            }
        }
    }
    return pixels;
}

constexpr auto icon_pixels = paint();

}  // namespace

RgbaImage default_window_icon() { return {16, 16, icon_pixels}; }

}  // namespace ruvo::config
