#pragma once
// Scaling pictures with a separable filter: rows first, then columns, in 32-bit floats.

#include <cstdint>

#include "core/rgba_image.hpp"

namespace ruvo::desktop {

enum class ResampleFilter {
    triangle,  // bilinear, support 1 pixel
    lanczos3,  // windowed sinc, support 3 pixels
};

// The picture scaled to exactly `width` x `height`, the aspect ratio ignored. When shrinking, the
// filter widens by the scale factor so that every source pixel counts. The same size gives a
// copy. Each output channel is rounded to the nearest value and clamped to 0..255. Neither size
// may be 0, and the source must have pixels.
core::RgbaImage resample(const core::RgbaImage& source, std::uint32_t width, std::uint32_t height,
                         ResampleFilter filter);

// A rectangle of a picture, in pixels from its top left corner.
struct PixelWindow {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The window of the picture scaled to `width` x `height`: the pixels resample followed by a crop
// gives, while only the window is computed and held, so a scaled size far past what memory
// holds costs no more than the window. The window must lie inside the scaled size and have
// pixels.
core::RgbaImage resample_window(const core::RgbaImage& source, std::uint32_t width, std::uint32_t height,
                                PixelWindow window, ResampleFilter filter);

}  // namespace ruvo::desktop
