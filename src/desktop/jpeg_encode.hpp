#pragma once
// Writing pictures as baseline JPEG, for tiles the front end shows.

#include <string>

#include "core/result.hpp"
#include "core/rgba_image.hpp"

namespace ruvo::desktop {

// The picture as 8-bit RGB JPEG at `quality` (1 to 100, clamped). Alpha is dropped, not
// blended: a transparent pixel shows the colour it carries. Fails for a picture without pixels.
Result<std::string> encode_jpeg(const core::RgbaImage& image, int quality);

}  // namespace ruvo::desktop
