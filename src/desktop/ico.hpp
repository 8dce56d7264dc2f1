#pragma once
// Writing Windows icon files (.ico): one picture of up to 256 x 256 pixels.

#include <string>

#include "core/result.hpp"
#include "core/rgba_image.hpp"

namespace ruvo::desktop {

// The bytes of an icon file holding the picture as one 32-bit bitmap entry with its alpha, and
// the 1-bit mask older readers need (set where the picture is fully transparent). Fails for a
// picture without pixels or larger than 256 in either direction.
Result<std::string> encode_ico(const core::RgbaImage& image);

}  // namespace ruvo::desktop
