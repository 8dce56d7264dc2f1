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

}  // namespace ruvo::desktop
