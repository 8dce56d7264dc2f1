#pragma once
// The colour model of the accent analysis, in 32-bit floats as the colours are measured.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ruvo::desktop::detail {

// Differences of channels below this count as none (2^-23).
inline constexpr float colour_epsilon = 1.1920929e-7f;

struct Hsl {
    float hue = 0.0f;        // degrees, 0 <= hue < 360; 0 for greys
    float saturation = 0.0f;  // percent
    float lightness = 0.0f;   // percent
    float chroma = 0.0f;      // 0 .. 1
    bool grey = true;         // max - min below colour_epsilon
};

inline Hsl to_hsl(std::uint8_t r8, std::uint8_t g8, std::uint8_t b8) {
    const float r = static_cast<float>(r8) / 255.0f;
    const float g = static_cast<float>(g8) / 255.0f;
    const float b = static_cast<float>(b8) / 255.0f;
    const float max = std::max({r, g, b});
    const float min = std::min({r, g, b});
    const float lightness = (max + min) / 2.0f;
    const float delta = max - min;

    Hsl hsl;
    hsl.lightness = lightness * 100.0f;
    if (delta < colour_epsilon) return hsl;
    hsl.grey = false;
    const float saturation = lightness > 0.5f ? delta / (2.0f - max - min) : delta / (max + min);
    float sector = 0.0f;
    if (std::fabs(max - r) < colour_epsilon) {
        sector = (g - b) / delta + (g < b ? 6.0f : 0.0f);
    } else if (std::fabs(max - g) < colour_epsilon) {
        sector = (b - r) / delta + 2.0f;
    } else {
        sector = (r - g) / delta + 4.0f;
    }
    hsl.hue = sector / 6.0f * 360.0f;
    hsl.saturation = saturation * 100.0f;
    hsl.chroma = (1.0f - std::fabs(2.0f * lightness - 1.0f)) * saturation;
    return hsl;
}

}  // namespace ruvo::desktop::detail
