/*
 * Cuts the 8 × 8 face out of a decoded skin, lays the hat over it pixel by pixel and enlarges the
 * result to a square icon. The face is composed once at its native size and then sampled, so the
 * blending cost doesn't grow with the icon. A second step encodes an image as PNG and wraps it in
 * a data URL.
 */
#include "skins/skin_head.hpp"

#include <algorithm>
#include <array>

#include "core/base64.hpp"
#include "desktop/png_encode.hpp"

namespace ruvo::skins {
namespace skin_head_detail {

constexpr std::uint32_t face_side = 8;
constexpr std::uint32_t face_x = 8, face_y = 8, hat_x = 40, hat_y = 8;
constexpr std::array<std::uint8_t, 4> placeholder{120, 120, 120, 255};

using Pixel = std::array<std::uint8_t, 4>;

// Rows are stored one after another at four bytes a pixel. There is no bounds check, so the caller
// must keep x and y inside the image.
Pixel pixel_at(const core::RgbaImage& image, std::uint32_t x, std::uint32_t y) {
    const auto at = (std::size_t{y} * image.width + x) * 4;
    return {image.pixels[at], image.pixels[at + 1], image.pixels[at + 2], image.pixels[at + 3]};
}

// Only a fully opaque hat pixel replaces the face; a translucent one is mixed in single precision.
Pixel blend_hat(const Pixel& face, const Pixel& hat) {
    if (hat[3] == 0) return face;
    // Alpha 254 gives about 0.996 and is still mixed; only 255 passes the test below.
    const float t = static_cast<float>(hat[3]) / 255.0f;
    if (t >= 0.999f) return hat;
    Pixel mixed{};
    for (int c = 0; c < 3; ++c) {
        const float value = static_cast<float>(face[c]) * (1.0f - t) + static_cast<float>(hat[c]) * t;
        // The cast drops the fraction: face 100 under hat 200 at alpha 128 gives about 150.2,
        // stored as 150.
        mixed[c] = static_cast<std::uint8_t>(std::clamp(value, 0.0f, 255.0f));
    }
    mixed[3] = std::max(face[3], hat[3]);
    return mixed;
}

core::RgbaImage uniform(std::uint32_t size, const Pixel& colour) {
    core::RgbaImage image{.width = size, .height = size};
    image.pixels.reserve(std::size_t{size} * size * 4);
    for (std::size_t i = 0; i < std::size_t{size} * size; ++i) image.pixels.insert(image.pixels.end(), colour.begin(), colour.end());
    return image;
}

}  // namespace skin_head_detail

core::RgbaImage render_skin_head(const core::RgbaImage& skin, std::uint32_t size) {
    using namespace skin_head_detail;
    // The reads below reach column 47 and row 15, which this check keeps inside the picture.
    if (skin.width < 64 || skin.height < 32) return uniform(size, placeholder);
    const bool has_hat = skin.height >= 64;
    std::array<Pixel, face_side * face_side> face{};
    for (std::uint32_t y = 0; y < face_side; ++y) {
        for (std::uint32_t x = 0; x < face_side; ++x) {
            Pixel pixel = pixel_at(skin, face_x + x, face_y + y);
            if (has_hat) pixel = blend_hat(pixel, pixel_at(skin, hat_x + x, hat_y + y));
            face[y * face_side + x] = pixel;
        }
    }
    core::RgbaImage icon{.width = size, .height = size};
    icon.pixels.reserve(std::size_t{size} * size * 4);
    for (std::uint32_t y = 0; y < size; ++y) {
        for (std::uint32_t x = 0; x < size; ++x) {
            // Multiplying before dividing keeps the index within 0 to 7: at size 32, x = 5 gives
            // 40 / 32 = 1 and x = 31 gives 248 / 32 = 7.
            const Pixel& pixel = face[(y * face_side / size) * face_side + x * face_side / size];
            icon.pixels.insert(icon.pixels.end(), pixel.begin(), pixel.end());
        }
    }
    return icon;
}

Result<std::string> png_data_url(const core::RgbaImage& image) {
    auto png = desktop::encode_png(image);
    if (!png) return fail(png.error());
    return std::string(png_data_url_prefix) + core::encode_base64(*png);
}

}  // namespace ruvo::skins
