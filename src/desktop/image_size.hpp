#pragma once
// A picture's size from its header, without decoding its pixels: enough to refuse one too large
// before anything is allocated for it. The size is the one decode_image gives.

#include <cstdint>
#include <string_view>

#include "core/result.hpp"
#include "desktop/image_file.hpp"

namespace ruvo::desktop {

struct ImageSize {
    std::uint32_t width;
    std::uint32_t height;
};

// Fails when the bytes are not of that format or end before the size.
Result<ImageSize> read_image_size(std::string_view bytes, ImageFormat format);

}  // namespace ruvo::desktop
