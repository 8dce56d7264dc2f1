#pragma once
// Decoding the picture files the launcher measures and shows: PNG, JPEG, GIF and WebP (their
// first frame), BMP and ICO (its largest picture), always to 8-bit RGBA.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/result.hpp"
#include "core/rgba_image.hpp"

namespace ruvo::desktop {

enum class ImageFormat { png, jpeg, gif, bmp, webp, ico };

// The format of a file extension given without its dot, in any case: png, jpg, jpeg, gif, bmp
// and webp.
std::optional<ImageFormat> image_format_for_extension(std::string_view extension);

// Pictures with more pixels than this are refused before their pixels are decoded: 512 MiB of
// RGBA, far past any background or icon, and a bound on what a crafted header can make us
// allocate.
inline constexpr std::uint64_t max_decoded_pixels = std::uint64_t{1} << 27;

// Decodes by the given format only; bytes of another format fail.
Result<core::RgbaImage> decode_image(std::string_view bytes, ImageFormat format);

// Reads the whole file, then decode_image.
Result<core::RgbaImage> decode_image_file(const std::filesystem::path& file, ImageFormat format);

}  // namespace ruvo::desktop
