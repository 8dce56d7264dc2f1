#pragma once
// Recognising a picture's format from its first bytes, for pictures from the network, whose
// address and announced type say nothing reliable.

#include <optional>
#include <string_view>

#include "desktop/image_file.hpp"

namespace ruvo::desktop {

// PNG, JPEG, GIF, WebP, BMP or ICO by their signatures; nothing for anything else.
std::optional<ImageFormat> sniff_image_format(std::string_view bytes);

}  // namespace ruvo::desktop
