/*
 * Maps extensions to formats and hands picture bytes to the decoder of the format the caller
 * names, without looking at the bytes itself. Memory is bounded twice: by the limit passed to the
 * file read, and by the pixel limit in blank_image, from which the PNG, JPEG and WebP decoders get
 * their output before decoding any pixels.
 */
#include "desktop/image_file.hpp"

#include <array>
#include <utility>

#include "core/text/utf8.hpp"
#include "desktop/decode/decoders.hpp"
#include "desktop/read_file.hpp"

namespace ruvo::desktop {

namespace {

// Larger files than this are not pictures the launcher would show; reading stops there.
constexpr std::uintmax_t max_image_file_bytes = std::uintmax_t{1} << 30;

}  // namespace

std::optional<ImageFormat> image_format_for_extension(std::string_view extension) {
    // ICO has no entry, so that format is used only when a caller names it directly.
    static constexpr std::array<std::pair<std::string_view, ImageFormat>, 6> formats{{
        {"png", ImageFormat::png},
        {"jpg", ImageFormat::jpeg},
        {"jpeg", ImageFormat::jpeg},
        {"gif", ImageFormat::gif},
        {"bmp", ImageFormat::bmp},
        {"webp", ImageFormat::webp},
    }};
    const std::string lower = core::to_lower_ascii(extension);
    for (const auto& [name, format] : formats) {
        if (lower == name) return format;
    }
    return std::nullopt;
}

Result<core::RgbaImage> decode_image(std::string_view bytes, ImageFormat format) {
    switch (format) {
        case ImageFormat::png: return detail::decode_png(bytes);
        case ImageFormat::jpeg: return detail::decode_jpeg(bytes);
        case ImageFormat::gif: return detail::decode_gif(bytes);
        case ImageFormat::bmp: return detail::decode_bmp(bytes);
        case ImageFormat::webp: return detail::decode_webp(bytes);
        case ImageFormat::ico: return detail::decode_ico(bytes);
    }
    return fail("Unknown image format.");
}

Result<core::RgbaImage> decode_image_file(const std::filesystem::path& file, ImageFormat format) {
    auto bytes = read_file_bytes(file, max_image_file_bytes);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return decode_image(*bytes, format);
}

namespace detail {

Result<core::RgbaImage> blank_image(std::uint64_t width, std::uint64_t height) {
    if (width == 0 || height == 0) return fail("The image has no pixels.");
    // Dividing avoids a product that could overflow, and the zero check above keeps the divisor
    // valid. With a width of 16384 the limit leaves 8192 rows, so 8193 is refused. Passing also
    // means that both sides fit the 32-bit fields below.
    if (width > max_decoded_pixels || height > max_decoded_pixels / width) {
        return fail("The image is too large.");
    }
    core::RgbaImage image;
    image.width = static_cast<std::uint32_t>(width);
    image.height = static_cast<std::uint32_t>(height);
    image.pixels.assign(width * height * 4, 0);
    return image;
}

}  // namespace detail

}  // namespace ruvo::desktop
