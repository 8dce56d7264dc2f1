/*
 * Encodes through libpng's simplified API in two passes over the same pixels: the first only
 * measures the output, the second writes it into a string of that size.
 */
#include "desktop/png_encode.hpp"

#include <png.h>

namespace ruvo::desktop {

Result<std::string> encode_png(const core::RgbaImage& image) {
    // libpng gets a bare pointer and trusts the dimensions, so the buffer must hold exactly width
    // x height x 4 bytes.
    if (image.width == 0 || image.height == 0 ||
        image.pixels.size() != std::size_t{image.width} * image.height * 4) {
        return fail(std::string("The picture to encode has no pixels or the wrong number of them."));
    }
    png_image header{};
    header.version = PNG_IMAGE_VERSION;
    header.width = image.width;
    header.height = image.height;
    header.format = PNG_FORMAT_RGBA;
    png_alloc_size_t length = 0;
    const auto* pixels = image.pixels.data();
    if (!png_image_write_get_memory_size(header, length, 0, pixels, 0, nullptr)) {
        return fail(std::string(header.message));
    }
    std::string png(length, '\0');
    if (!png_image_write_to_memory(&header, png.data(), &length, 0, pixels, 0, nullptr)) {
        return fail(std::string(header.message));
    }
    // The write sets length to the bytes really used.
    png.resize(length);
    return png;
}

}  // namespace ruvo::desktop
