/*
 * Builds an icon file in memory by appending to one string: the header, a single directory entry,
 * the bitmap header, the colour rows and the mask rows. The order of the put calls is the file
 * layout, so moving one shifts all that follows. encode_ico checks the picture's size first, and
 * the 32-bit sums and pixel reads after that rely on it.
 */
#include "desktop/ico.hpp"

#include <cstdint>

namespace ruvo::desktop {

namespace {

// Low byte first: 0x1234 is written as 34 12. Bits above the lowest 16 are dropped.
void put16(std::string& out, std::uint32_t value) {
    out.push_back(static_cast<char>(value & 0xff));
    out.push_back(static_cast<char>((value >> 8) & 0xff));
}

void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

constexpr std::uint32_t directory_bytes = 6 + 16;
constexpr std::uint32_t bitmap_header_bytes = 40;

// Bitmap rows run bottom to top; colour rows are blue, green, red, alpha.
void put_bitmap(std::string& out, const core::RgbaImage& image, std::uint32_t mask_stride) {
    const std::uint32_t colour_bytes = image.width * image.height * 4;
    put32(out, bitmap_header_bytes);
    put32(out, image.width);
    put32(out, image.height * 2);  // colour rows, then mask rows
    put16(out, 1);                 // planes
    put16(out, 32);                // bits per pixel
    put32(out, 0);                 // uncompressed
    put32(out, colour_bytes + mask_stride * image.height);
    for (int i = 0; i < 4; ++i) put32(out, 0);  // resolution, palette

    // The test runs before the decrement, so the unsigned counter visits height - 1 down to 0 and
    // then stops.
    for (std::uint32_t row = image.height; row-- > 0;) {
        const std::uint8_t* p = image.pixels.data() + std::size_t{row} * image.width * 4;
        for (std::uint32_t x = 0; x < image.width; ++x, p += 4) {
            out.push_back(static_cast<char>(p[2]));
            out.push_back(static_cast<char>(p[1]));
            out.push_back(static_cast<char>(p[0]));
            out.push_back(static_cast<char>(p[3]));
        }
    }
    for (std::uint32_t row = image.height; row-- > 0;) {
        std::string mask(mask_stride, '\0');
        const std::uint8_t* p = image.pixels.data() + std::size_t{row} * image.width * 4;
        for (std::uint32_t x = 0; x < image.width; ++x) {
            // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x20 in byte 1.
            if (p[x * 4 + 3] == 0) mask[x / 8] = static_cast<char>(mask[x / 8] | (0x80 >> (x % 8)));
        }
        out += mask;
    }
}

}  // namespace

Result<std::string> encode_ico(const core::RgbaImage& image) {
    if (image.width == 0 || image.height == 0 || image.width > 256 || image.height > 256 ||
        image.pixels.size() != std::size_t{image.width} * image.height * 4) {
        return fail("An icon must be between 1 and 256 pixels wide and high.");
    }
    // Mask rows are padded to whole 32-bit units: a width of 32 takes 4 bytes, a width of 48 takes
    // 8.
    const std::uint32_t mask_stride = (image.width + 31) / 32 * 4;
    // For 32 x 32 pixels this is 40 + 4096 + 128 = 4264 bytes.
    const std::uint32_t bitmap_bytes = bitmap_header_bytes + image.width * image.height * 4 + mask_stride * image.height;

    std::string out;
    out.reserve(directory_bytes + bitmap_bytes);
    put16(out, 0);  // reserved
    put16(out, 1);  // an icon, not a cursor
    put16(out, 1);  // one entry
    out.push_back(static_cast<char>(image.width & 0xff));  // 256 is written as 0
    out.push_back(static_cast<char>(image.height & 0xff));
    out.push_back(0);  // no palette
    out.push_back(0);
    put16(out, 1);   // planes
    put16(out, 32);  // bits per pixel
    put32(out, bitmap_bytes);
    put32(out, directory_bytes);
    put_bitmap(out, image, mask_stride);
    return out;
}

}  // namespace ruvo::desktop
