/*
 * Turns picture bytes of a recognised format into base64 PNG text that fits a square of
 * cover_side, keeping the proportions. Sniffing, decoding, scaling and encoding follow one
 * another, and a failure to recognise, decode or encode gives no cover.
 */
#include "resource_packs/pack_cover.hpp"

#include <algorithm>
#include <cmath>

#include "core/base64.hpp"
#include "desktop/image_file.hpp"
#include "desktop/image_sniff.hpp"
#include "desktop/png_encode.hpp"
#include "desktop/resample.hpp"

namespace ruvo::resource_packs {

CoverSize fitted_cover_size(std::uint32_t width, std::uint32_t height) {
    const double side = cover_side;
    // The smaller factor makes the longer side fill the square. With a side of 100, 400 by 200
    // gives min(0.25, 0.5) and so 100 by 50; smaller pictures are enlarged.
    const double factor = std::min(side / width, side / height);
    const auto scaled = [factor](std::uint32_t length) {
        // A very thin picture could round to 0, so each length is at least 1.
        return static_cast<std::uint32_t>(std::max(1.0, std::round(length * factor)));
    };
    return {scaled(width), scaled(height)};
}

std::optional<std::string> cover_png_base64(std::string_view image_bytes) {
    const auto format = desktop::sniff_image_format(image_bytes);
    if (!format) return std::nullopt;
    // decode_image refuses pictures over max_decoded_pixels before allocating their pixels.
    auto image = desktop::decode_image(image_bytes, *format);
    // A zero length would be a divisor in fitted_cover_size.
    if (!image || image->width == 0 || image->height == 0) return std::nullopt;
    if (image->width != cover_side || image->height != cover_side) {
        const auto size = fitted_cover_size(image->width, image->height);
        *image = desktop::resample(*image, size.width, size.height, desktop::ResampleFilter::triangle);
    }
    const auto png = desktop::encode_png(*image);
    if (!png) return std::nullopt;
    return core::encode_base64(*png);
}

}  // namespace ruvo::resource_packs
