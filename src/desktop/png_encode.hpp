#pragma once
// PNG files from pictures in memory: 8-bit RGBA, libpng's default compression and filters.

#include <string>

#include "core/result.hpp"
#include "core/rgba_image.hpp"

namespace ruvo::desktop {

// The bytes of a PNG file, or libpng's text for what stopped it.
Result<std::string> encode_png(const core::RgbaImage& image);

}  // namespace ruvo::desktop
