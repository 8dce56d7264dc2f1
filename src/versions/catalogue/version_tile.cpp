/*
 * Turns the bytes of a picture into the JPEG tile of the version picker. Cheap tests come first:
 * the byte count, the format, then the size read without decoding, which must pass both the pixel
 * limit and the plan. Only then is the picture decoded, planned again, resampled to the planned
 * window and encoded.
 */
#include "versions/catalogue/version_tile.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "desktop/image_file.hpp"
#include "desktop/image_size.hpp"
#include "desktop/image_sniff.hpp"
#include "desktop/jpeg_encode.hpp"

namespace ruvo::versions {

namespace version_tile_detail {

constexpr std::string_view too_large_text = "Artwork is too large";

// Casting a float beyond the range of uint32 is undefined, so both ends are clamped. The test is
// negated so that NaN, which a zero side times an infinite scale gives, also ends at UINT32_MAX
// and fails the pixel limit.
std::uint32_t saturating_u32(float value) {
    if (!(value < 4294967296.0f)) return UINT32_MAX;
    return value <= 0.0f ? 0 : static_cast<std::uint32_t>(value);
}

std::unexpected<std::string> invalid_image(std::string_view reason) {
    return fail(fmt::format("Invalid artwork image: {}", reason));
}

}  // namespace version_tile_detail

std::optional<TilePlan> plan_version_tile(std::uint32_t width, std::uint32_t height) {
    using version_tile_detail::saturating_u32;
    // The larger ratio covers the tile both ways: 1024 x 1024 has 0.5 and about 0.21, so it
    // becomes 512 x 512 with the window at x 0, y 148.
    const float scale = std::max(static_cast<float>(tile_width) / static_cast<float>(width),
                                 static_cast<float>(tile_height) / static_cast<float>(height));
    TilePlan plan;
    // Neither side may fall below the tile's, or the unsigned subtraction for the window would
    // wrap round.
    plan.width = std::max(saturating_u32(std::ceil(static_cast<float>(width) * scale)), tile_width);
    plan.height = std::max(saturating_u32(std::ceil(static_cast<float>(height) * scale)), tile_height);
    if (std::uint64_t{plan.width} * plan.height > max_artwork_pixels) return std::nullopt;
    plan.window = {.x = (plan.width - tile_width) / 2,
                   .y = (plan.height - tile_height) / 2,
                   .width = std::min(tile_width, plan.width),
                   .height = std::min(tile_height, plan.height)};
    return plan;
}

Result<std::string> render_version_tile(std::string_view bytes) {
    namespace d = version_tile_detail;
    if (bytes.size() > max_artwork_bytes) return fail(std::string(d::too_large_text));
    const auto format = desktop::sniff_image_format(bytes);
    if (!format) return d::invalid_image("The data is not a PNG, JPEG, GIF, WebP, BMP or ICO image.");
    const auto size = desktop::read_image_size(bytes, *format);
    if (!size) return d::invalid_image(size.error());
    // The plan is tested as well because a small, narrow picture can grow enormously: 1 x 1000
    // scales to 512 x 512000, about 262 million pixels.
    if (std::uint64_t{size->width} * size->height > max_artwork_pixels ||
        !plan_version_tile(size->width, size->height)) {
        return fail(std::string(d::too_large_text));
    }
    const auto image = desktop::decode_image(bytes, *format);
    if (!image) return d::invalid_image(image.error());
    // Planned again from what was decoded, should a header have told otherwise.
    const auto plan = plan_version_tile(image->width, image->height);
    if (!plan) return fail(std::string(d::too_large_text));
    const auto tile = desktop::resample_window(*image, plan->width, plan->height, plan->window,
                                               desktop::ResampleFilter::triangle);
    auto jpeg = desktop::encode_jpeg(tile, tile_jpeg_quality);
    if (!jpeg) return fail(fmt::format("Artwork encode failed: {}", jpeg.error()));
    return std::move(*jpeg);
}

}  // namespace ruvo::versions
