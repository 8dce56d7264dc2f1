/*
 * Reads width and height out of an image's header bytes for six formats. read_image_size picks the
 * parser by the format it is told; that parser checks the signature or structure itself, then
 * finds the size fields with read_be or read_le, whose empty result means the bytes ended too
 * early. Every successful path ends in sized, which refuses zero, negative and oversized values in
 * one place. An icon entry that holds a PNG is handed on to the PNG parser.
 */
#include "desktop/image_size.hpp"

#include <webp/decode.h>

#include <cstdlib>

#include "desktop/decode/byte_reader.hpp"
#include "desktop/decode/ico_directory.hpp"

namespace ruvo::desktop {

namespace image_size_detail {

using detail::read_be;
using detail::read_le;

// Takes signed 64-bit values so that a negative or oversized number is caught before the cast to
// 32 bits could wrap it: -1 fails here instead of becoming 4294967295.
Result<ImageSize> sized(std::int64_t width, std::int64_t height) {
    if (width <= 0 || height <= 0) return fail("The image has no pixels.");
    if (width > UINT32_MAX || height > UINT32_MAX) return fail("The image is too large.");
    return ImageSize{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
}

Result<ImageSize> png_size(std::string_view bytes) {
    if (!detail::starts_like_png(bytes)) return fail("Not a PNG image.");
    // The signature (8 bytes), the chunk length (4) and the chunk type (4) come before the width.
    // These reads must stay ahead of the substr below, which throws when it starts past the end.
    const auto width = read_be(bytes, 16, 4), height = read_be(bytes, 20, 4);
    if (!width || !height) return fail("The PNG image is truncated.");
    if (bytes.substr(12, 4) != "IHDR") return fail("The PNG image is damaged.");
    return sized(*width, *height);
}

bool is_frame_marker(unsigned marker) {
    // SOF0..SOF15 without DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

// Hops from segment to segment by their lengths, so a thumbnail embedded in an application segment
// is skipped whole and its frame header is not taken for the picture's.
Result<ImageSize> jpeg_size(std::string_view bytes) {
    if (!bytes.starts_with("\xff\xd8")) return fail("Not a JPEG image.");
    std::size_t at = 2;
    for (;;) {
        while (at < bytes.size() && static_cast<unsigned char>(bytes[at]) != 0xff) ++at;
        while (at < bytes.size() && static_cast<unsigned char>(bytes[at]) == 0xff) ++at;  // fill bytes
        if (at >= bytes.size()) return fail("The JPEG image is truncated.");
        const unsigned marker = static_cast<unsigned char>(bytes[at++]);
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) continue;  // no length follows
        if (marker == 0xd9 || marker == 0xda) return fail("The JPEG image has no frame header.");
        const auto length = read_be(bytes, at, 2);
        // The length counts its own two bytes, so a value below 2 is impossible and would leave
        // the scan inside the field.
        if (!length || *length < 2) return fail("The JPEG image is truncated.");
        if (is_frame_marker(marker)) {
            // Two length bytes and one precision byte come first, then the height before the
            // width.
            const auto height = read_be(bytes, at + 3, 2), width = read_be(bytes, at + 5, 2);
            if (!width || !height) return fail("The JPEG image is truncated.");
            return sized(*width, *height);
        }
        at += *length;
    }
}

// The logical screen; where it is 0, the extent of the first frame, as the decoder does.
Result<ImageSize> gif_size(std::string_view bytes) {
    if (!bytes.starts_with("GIF87a") && !bytes.starts_with("GIF89a")) return fail("Not a GIF image.");
    const auto width = read_le(bytes, 6, 2), height = read_le(bytes, 8, 2), flags = read_le(bytes, 10, 1);
    if (!width || !height || !flags) return fail("The GIF image is truncated.");
    if (*width > 0 && *height > 0) return sized(*width, *height);
    // The signature takes 6 bytes and the screen descriptor 7; a global colour table follows when
    // the top flag bit is set. With flags 0xf7 the low bits are 7, so it takes 3 << 8 = 768 bytes
    // and the blocks start at 781.
    std::size_t at = 13;
    if (*flags & 0x80) at += 3u << ((*flags & 7) + 1);
    for (;;) {
        const auto block = read_le(bytes, at, 1);
        if (!block || *block == 0x3b) return fail("The GIF image holds no picture.");
        if (*block == 0x2c) {
            const auto left = read_le(bytes, at + 1, 2), top = read_le(bytes, at + 3, 2),
                       frame_width = read_le(bytes, at + 5, 2), frame_height = read_le(bytes, at + 7, 2);
            if (!left || !top || !frame_width || !frame_height) return fail("The GIF image is truncated.");
            // Each side falls back on its own: a 0 x 50 screen with a frame 30 wide at left 10
            // gives 40 x 50.
            return sized(*width > 0 ? *width : *left + *frame_width, *height > 0 ? *height : *top + *frame_height);
        }
        if (*block != 0x21) return fail("The GIF image is damaged.");
        at += 2;  // introducer and label, then sub-blocks up to an empty one
        for (;;) {
            const auto length = read_le(bytes, at, 1);
            if (!length) return fail("The GIF image is truncated.");
            at += 1 + *length;
            if (*length == 0) break;
        }
    }
}

Result<ImageSize> webp_size(std::string_view bytes) {
    int width = 0, height = 0;
    if (!WebPGetInfo(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &width, &height)) {
        return fail("Not a WebP image.");
    }
    return sized(width, height);
}

Result<ImageSize> bmp_size(std::string_view bytes) {
    if (!bytes.starts_with("BM")) return fail("Not a BMP image.");
    const auto header = read_le(bytes, 14, 4);
    if (!header) return fail("The BMP image is truncated.");
    // This older header holds unsigned 16-bit sides; those from 40 bytes up hold signed 32-bit
    // ones.
    if (*header == 12) {
        const auto width = read_le(bytes, 18, 2), height = read_le(bytes, 20, 2);
        if (!width || !height) return fail("The BMP image is truncated.");
        return sized(*width, *height);
    }
    if (*header < 40) return fail("The BMP image has an unknown header.");
    const auto width = read_le(bytes, 18, 4), height = read_le(bytes, 22, 4);
    if (!width || !height) return fail("The BMP image is truncated.");
    // A negative height marks rows stored top down, so only its magnitude counts: -100 gives 100.
    // A negative width stays negative and is refused by sized.
    return sized(static_cast<std::int32_t>(*width), std::llabs(static_cast<std::int32_t>(*height)));
}

Result<ImageSize> ico_size(std::string_view bytes) {
    auto entry = detail::largest_ico_entry(bytes);
    if (!entry) return std::unexpected(std::move(entry.error()));
    if (entry->png) return png_size(entry->bytes);
    // A bitmap inside an icon has no 14-byte file header, hence offsets 4 and 8. Its height counts
    // the colour rows and the mask rows together: 64 stored means 32 shown.
    const auto width = read_le(entry->bytes, 4, 4), height = read_le(entry->bytes, 8, 4);
    if (!width || !height) return fail("The ICO image is truncated.");
    return sized(static_cast<std::int32_t>(*width), std::llabs(static_cast<std::int32_t>(*height)) / 2);
}

}  // namespace image_size_detail

Result<ImageSize> read_image_size(std::string_view bytes, ImageFormat format) {
    namespace d = image_size_detail;
    switch (format) {
        case ImageFormat::png: return d::png_size(bytes);
        case ImageFormat::jpeg: return d::jpeg_size(bytes);
        case ImageFormat::gif: return d::gif_size(bytes);
        case ImageFormat::bmp: return d::bmp_size(bytes);
        case ImageFormat::webp: return d::webp_size(bytes);
        case ImageFormat::ico: return d::ico_size(bytes);
    }
    return fail("Unknown image format.");
}

}  // namespace ruvo::desktop
