// ICO: the largest entry of the icon. PNG entries go through the PNG decoder. Bitmap entries are
// a bitmap without its file header and with twice their height (colour rows, then a 1-bit
// mask); they are given a file header and their true height and read by the BMP decoder, and
// their transparency comes from the fourth byte of 32-bit rows, else from the mask.

#include <cstdlib>
#include <string>

#include "desktop/decode/byte_reader.hpp"
#include "desktop/decode/decoders.hpp"
#include "desktop/decode/ico_directory.hpp"

namespace ruvo::desktop::detail {

namespace ico_decode_detail {

constexpr std::uint32_t bmp_file_header_bytes = 14;
constexpr std::uint32_t bitfields_compression = 3;

struct IconBitmap {
    std::uint32_t header = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;  // the picture's, half the stored figure
    bool top_down = false;
    std::uint32_t bits = 0;
    std::uint32_t colour_offset = 0;  // where the colour rows start, from the bitmap's start
};

Result<IconBitmap> read_icon_bitmap(std::string_view dib) {
    const auto header = read_le(dib, 0, 4), width = read_le(dib, 4, 4), height = read_le(dib, 8, 4),
               bits = read_le(dib, 14, 2), compression = read_le(dib, 16, 4), used = read_le(dib, 32, 4);
    if (!header || *header < 40 || !width || !height || !bits || !compression || !used) {
        return fail("The ICO image is damaged.");
    }
    IconBitmap bitmap;
    bitmap.header = *header;
    const auto signed_width = static_cast<std::int32_t>(*width);
    const auto signed_height = static_cast<std::int32_t>(*height);
    if (signed_width <= 0 || signed_height == 0) return fail("The ICO image has no pixels.");
    bitmap.width = static_cast<std::uint32_t>(signed_width);
    bitmap.top_down = signed_height < 0;
    bitmap.height = static_cast<std::uint32_t>(std::llabs(signed_height) / 2);
    if (bitmap.height == 0) return fail("The ICO image has no pixels.");
    bitmap.bits = *bits;
    std::uint64_t palette = 0;
    if (*bits <= 8) palette = (*used != 0 && *used < (1u << *bits) ? *used : (1u << *bits)) * 4ull;
    if (*compression == bitfields_compression && *header == 40) palette += 12;
    bitmap.colour_offset = static_cast<std::uint32_t>(*header + palette);
    return bitmap;
}

// The bitmap as a BMP file of the picture's true height.
std::string as_bmp_file(std::string_view dib, const IconBitmap& bitmap) {
    std::string file;
    const auto put32 = [&file](std::uint32_t value) {
        for (int i = 0; i < 4; ++i) file.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    };
    file += "BM";
    put32(static_cast<std::uint32_t>(bmp_file_header_bytes + dib.size()));
    put32(0);
    put32(bmp_file_header_bytes + bitmap.colour_offset);
    const std::size_t height_at = file.size() + 8;
    file.append(dib);
    const std::uint32_t height = bitmap.top_down ? static_cast<std::uint32_t>(-static_cast<std::int64_t>(bitmap.height))
                                                 : bitmap.height;
    for (int i = 0; i < 4; ++i) file[height_at + i] = static_cast<char>((height >> (8 * i)) & 0xff);
    return file;
}

// The stored row of picture row y.
std::uint32_t stored_row(const IconBitmap& bitmap, std::uint32_t y) {
    return bitmap.top_down ? y : bitmap.height - 1 - y;
}

// Alpha of 32-bit rows; false when every alpha byte is 0, which older icons write and mean
// the mask instead.
bool apply_alpha_bytes(std::string_view dib, const IconBitmap& bitmap, core::RgbaImage& image) {
    const std::size_t stride = std::size_t{bitmap.width} * 4;
    bool any = false;
    for (std::uint32_t y = 0; y < bitmap.height && !any; ++y) {
        const std::size_t row = bitmap.colour_offset + stored_row(bitmap, y) * stride;
        for (std::uint32_t x = 0; x < bitmap.width && !any; ++x) any = dib[row + x * 4 + 3] != 0;
    }
    if (!any) return false;
    for (std::uint32_t y = 0; y < bitmap.height; ++y) {
        const std::size_t row = bitmap.colour_offset + stored_row(bitmap, y) * stride;
        std::uint8_t* out = image.pixels.data() + std::size_t{y} * bitmap.width * 4;
        for (std::uint32_t x = 0; x < bitmap.width; ++x) out[x * 4 + 3] = static_cast<std::uint8_t>(dib[row + x * 4 + 3]);
    }
    return true;
}

// A set mask bit makes the pixel transparent. A mask cut short leaves the picture opaque.
void apply_mask(std::string_view dib, const IconBitmap& bitmap, core::RgbaImage& image) {
    const std::uint64_t colour_stride = (std::uint64_t{bitmap.width} * bitmap.bits + 31) / 32 * 4;
    const std::uint64_t mask_stride = (std::uint64_t{bitmap.width} + 31) / 32 * 4;
    const std::uint64_t mask_offset = bitmap.colour_offset + colour_stride * bitmap.height;
    if (mask_offset > dib.size() || mask_stride * bitmap.height > dib.size() - mask_offset) return;
    for (std::uint32_t y = 0; y < bitmap.height; ++y) {
        const std::size_t row = mask_offset + stored_row(bitmap, y) * mask_stride;
        std::uint8_t* out = image.pixels.data() + std::size_t{y} * bitmap.width * 4;
        for (std::uint32_t x = 0; x < bitmap.width; ++x) {
            const auto byte = static_cast<unsigned char>(dib[row + x / 8]);
            if ((byte >> (7 - x % 8)) & 1) out[x * 4 + 3] = 0;
        }
    }
}

Result<core::RgbaImage> decode_icon_bitmap(std::string_view dib) {
    auto bitmap = read_icon_bitmap(dib);
    if (!bitmap) return std::unexpected(std::move(bitmap.error()));
    auto image = decode_bmp(as_bmp_file(dib, *bitmap));
    if (!image) return image;
    if (image->width != bitmap->width || image->height != bitmap->height) return fail("The ICO image is damaged.");
    // The BMP decoder checked that the colour rows are all there.
    if (bitmap->bits != 32 || !apply_alpha_bytes(dib, *bitmap, *image)) apply_mask(dib, *bitmap, *image);
    return image;
}

}  // namespace ico_decode_detail

Result<core::RgbaImage> decode_ico(std::string_view bytes) {
    auto entry = largest_ico_entry(bytes);
    if (!entry) return std::unexpected(std::move(entry.error()));
    if (entry->png) return decode_png(entry->bytes);
    return ico_decode_detail::decode_icon_bitmap(entry->bytes);
}

}  // namespace ruvo::desktop::detail
