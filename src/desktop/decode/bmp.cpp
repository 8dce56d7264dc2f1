// BMP, decoded here: no Debian library reads it without pulling in a toolkit. Covers the
// Windows info header (40 bytes, and the longer V2-V5 forms) and the OS/2 core header (12
// bytes); 1, 4 and 8 bits per pixel through a palette, 16 and 32 bits through channel masks, 24
// bits as blue, green, red. Compressed bitmaps (RLE, embedded JPEG or PNG) are refused.

#include <array>
#include <bit>
#include <optional>

#include "desktop/decode/decoders.hpp"

namespace ruvo::desktop::detail {

namespace {

// Values of the header's compression field. Both bitfields methods store channel masks in the
// file; the second has an alpha mask whatever the header's length.
constexpr std::uint32_t bi_rgb = 0;
constexpr std::uint32_t bi_bitfields = 3;
constexpr std::uint32_t bi_alphabitfields = 6;

// Little-endian numbers at byte offsets; nothing when the bytes end first.
struct Bytes {
    std::string_view data;

    std::optional<std::uint32_t> u(std::size_t offset, std::size_t width) const {
        // Testing the offset first keeps the subtraction from wrapping. With 26 bytes of data, a
        // read of 4 at offset 24 finds only 2 left and answers nothing. The width must not exceed
        // 4, the bytes that the result can hold.
        if (offset > data.size() || width > data.size() - offset) return std::nullopt;
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            value |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[offset + i])) << (8 * i);
        }
        return value;
    }
    std::optional<std::uint32_t> u16(std::size_t offset) const { return u(offset, 2); }
    std::optional<std::uint32_t> u32(std::size_t offset) const { return u(offset, 4); }
};

// One channel of a 16- or 32-bit pixel: where its bits lie and how to widen them to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;

    Channel() = default;
    explicit Channel(std::uint32_t bits) : mask(bits) {
        // An empty mask keeps max at 0, which read takes as "no such channel". Going on would
        // shift by 32, which is undefined for a 32-bit number.
        if (bits == 0) return;
        shift = std::countr_zero(bits);
        max = bits >> shift;
    }
    std::uint8_t read(std::uint32_t pixel, std::uint8_t absent) const {
        if (max == 0) return absent;
        // Scales the channel's range to 0-255, rounding to nearest by adding half of max. For mask
        // 0x7c00 the shift is 10 and max is 31, so a stored 16 becomes (4080 + 15) / 31 = 132. The
        // value is 64 bits wide because a broad mask times 255 would overflow 32.
        const std::uint64_t value = (pixel & mask) >> shift;
        return static_cast<std::uint8_t>((value * 255 + max / 2) / max);
    }
};

// What the headers say about the pixels, filled by read_layout. Offsets count from the start of
// the file. The 64-bit height has room for the negated lowest 32-bit value.
struct Layout {
    std::int64_t width = 0;
    std::int64_t height = 0;  // rows, whatever their order
    bool top_down = false;
    std::uint32_t bits = 0;
    std::uint32_t pixel_offset = 0;
    std::size_t palette_offset = 0;
    std::size_t palette_entry = 4;  // bytes per palette colour
    std::uint32_t palette_size = 0;
    std::array<Channel, 4> channels{};  // red, green, blue, alpha
};

Result<Layout> read_layout(const Bytes& in) {
    // 26 bytes are the 14-byte file header and the 12-byte core header, so the unchecked reads up
    // to offset 26 below cannot come up empty. The longer header's fields are tested one by one
    // instead.
    if (in.data.size() < 26 || in.data[0] != 'B' || in.data[1] != 'M') return fail("Not a BMP image.");
    Layout layout;
    layout.pixel_offset = *in.u32(10);
    const std::uint32_t header = *in.u32(14);
    std::uint32_t compression = bi_rgb;
    if (header == 12) {
        layout.width = *in.u16(18);
        layout.height = *in.u16(20);
        layout.bits = *in.u16(24);
        layout.palette_entry = 3;
    } else if (header >= 40) {
        const auto width = in.u32(18), height = in.u32(22), bits = in.u16(28), method = in.u32(30), used = in.u32(46);
        if (!width || !height || !bits || !method || !used) return fail("The BMP image is damaged.");
        layout.width = static_cast<std::int32_t>(*width);
        const auto signed_height = static_cast<std::int32_t>(*height);
        // A negative height marks rows stored from the top down; its magnitude is the row count.
        // The negation is done in 64 bits because the lowest 32-bit value has no positive
        // counterpart.
        layout.top_down = signed_height < 0;
        layout.height = layout.top_down ? -static_cast<std::int64_t>(signed_height) : signed_height;
        layout.bits = *bits;
        compression = *method;
        layout.palette_size = *used;
    } else {
        return fail("The BMP image has an unknown header.");
    }
    layout.palette_offset = 14 + std::size_t{header};

    if (compression == bi_bitfields || compression == bi_alphabitfields) {
        // Masks inside a long header, else right after the 40-byte one.
        const std::size_t at = header >= 52 ? 54 : 14 + std::size_t{header};
        const bool alpha = compression == bi_alphabitfields || header >= 56;
        for (std::size_t i = 0; i < (alpha ? 4u : 3u); ++i) {
            const auto mask = in.u32(at + 4 * i);
            if (!mask) return fail("The BMP image is damaged.");
            layout.channels[i] = Channel(*mask);
        }
        // Masks that follow a short header push the palette back: after 40 bytes with three masks
        // it starts at 54 + 12 = 66. Longer headers already count their masks in their own length.
        if (header < 52) layout.palette_offset += alpha ? 16 : 12;
    } else if (compression != bi_rgb) {
        return fail("Compressed BMP images are not supported.");
    } else if (layout.bits == 16) {
        layout.channels = {Channel(0x7c00), Channel(0x03e0), Channel(0x001f), Channel()};
    } else if (layout.bits == 32) {
        // The fourth byte of plain 32-bit rows is padding in most files, often zero.
        layout.channels = {Channel(0xff0000), Channel(0x00ff00), Channel(0x0000ff), Channel()};
    }
    if (layout.width <= 0 || layout.height <= 0) return fail("The BMP image has no pixels.");
    return layout;
}

Result<std::vector<std::array<std::uint8_t, 3>>> read_palette(const Bytes& in, const Layout& layout) {
    const std::uint32_t most = 1u << layout.bits;
    // A count of 0 means a full palette, and a larger one than the pixel depth can address is cut
    // down to that. At 4 bits, both 0 and 300 give 16. The shift relies on decode_bmp having
    // limited the depth to 8 here.
    const std::uint32_t count = layout.palette_size == 0 || layout.palette_size > most ? most : layout.palette_size;
    std::vector<std::array<std::uint8_t, 3>> palette;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Entries are stored blue, green, red, so in the little-endian number red is the highest
        // byte. Three bytes are read even where entries are four apart.
        const auto entry = in.u(layout.palette_offset + i * layout.palette_entry, 3);
        if (!entry) break;  // short palettes occur; missing colours read as black
        palette.push_back({static_cast<std::uint8_t>(*entry >> 16), static_cast<std::uint8_t>(*entry >> 8),
                           static_cast<std::uint8_t>(*entry)});
    }
    if (palette.empty()) return fail("The BMP image is damaged.");
    return palette;
}

void write_pixel(std::uint8_t* out, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    out[0] = r;
    out[1] = g;
    out[2] = b;
    out[3] = a;
}

void decode_row(std::string_view row, const Layout& layout,
                const std::vector<std::array<std::uint8_t, 3>>& palette, std::uint8_t* out) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(row.data());
    for (std::int64_t x = 0; x < layout.width; ++x, out += 4) {
        if (layout.bits <= 8) {
            const std::uint64_t bit = static_cast<std::uint64_t>(x) * layout.bits;
            // The leftmost pixel lies in the highest bits of a byte. At 4 bits, pixel 3 starts at
            // bit 12, which gives byte 1 and shift 8 - 4 - 4 = 0, the low half; pixel 2 gets shift
            // 4, the high half.
            const unsigned shift = 8 - layout.bits - bit % 8;
            const std::size_t index = (bytes[bit / 8] >> shift) & ((1u << layout.bits) - 1);
            const auto colour = index < palette.size() ? palette[index] : std::array<std::uint8_t, 3>{};
            write_pixel(out, colour[0], colour[1], colour[2], 255);
        } else if (layout.bits == 24) {
            const unsigned char* p = bytes + x * 3;
            write_pixel(out, p[2], p[1], p[0], 255);
        } else {
            const std::size_t width = layout.bits / 8;
            std::uint32_t pixel = 0;
            for (std::size_t i = 0; i < width; ++i) pixel |= std::uint32_t{bytes[x * width + i]} << (8 * i);
            const auto& [r, g, b, a] = layout.channels;
            // A missing colour channel reads as 0, but a missing alpha as 255, so pictures without
            // an alpha mask come out opaque.
            write_pixel(out, r.read(pixel, 0), g.read(pixel, 0), b.read(pixel, 0), a.read(pixel, 255));
        }
    }
}

}  // namespace

Result<core::RgbaImage> decode_bmp(std::string_view bytes) {
    const Bytes in{bytes};
    auto layout = read_layout(in);
    if (!layout) return std::unexpected(std::move(layout.error()));
    const std::uint32_t bits = layout->bits;
    // This test must come before the palette and the rows are read: their shifts and byte widths
    // hold only for these depths.
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return fail("The BMP image has an unsupported pixel depth.");
    }
    std::vector<std::array<std::uint8_t, 3>> palette;
    if (bits <= 8) {
        auto read = read_palette(in, *layout);
        if (!read) return std::unexpected(std::move(read.error()));
        palette = std::move(*read);
    }

    auto image = blank_image(static_cast<std::uint64_t>(layout->width), static_cast<std::uint64_t>(layout->height));
    if (!image) return image;
    // Rows are padded to a multiple of 4 bytes. A row of 5 pixels at 24 bits has 120 bits, and
    // (120 + 31) / 32 * 4 = 16 bytes, of which 15 are used.
    const std::uint64_t stride = (static_cast<std::uint64_t>(layout->width) * bits + 31) / 32 * 4;
    // The offset is tested first so that the subtraction cannot wrap. Passing both tests means
    // that each substr below yields a full row, which decode_row reads without checks of its own.
    if (layout->pixel_offset > bytes.size() || stride * image->height > bytes.size() - layout->pixel_offset) {
        return fail("The BMP image is truncated.");
    }
    for (std::uint32_t y = 0; y < image->height; ++y) {
        // Bottom-up files store the last row first: of 3 rows, picture row 0 is stored row 2.
        const std::uint32_t stored = layout->top_down ? y : image->height - 1 - y;
        const auto row = bytes.substr(layout->pixel_offset + stored * stride, stride);
        decode_row(row, *layout, palette, image->pixels.data() + std::size_t{y} * image->width * 4);
    }
    return image;
}

}  // namespace ruvo::desktop::detail
