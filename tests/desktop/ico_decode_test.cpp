/*
 * Decodes icon files and compares the pixels with the source picture, with GdkPixbuf's reading or
 * with values worked out by hand. Icons come from ffmpeg through a temporary folder, or from
 * tiny_icon, which builds one byte by byte so that its mask and alpha can disagree. join_icons
 * merges single-entry files into one directory, for the test on choosing an entry. The damaged
 * inputs are mostly tiny_icon results with bytes changed or cut off.
 */
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "desktop/image_file.hpp"
#include "fixtures.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::desktop {
namespace {

using test::pattern_image;
using test::pixel_at;
using test::TempDir;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, which then shows up as a decoding failure.
std::string read_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Appends the lowest `width` bytes, least significant first: 40 with width 4 becomes 28 00 00 00.
void put_le(std::string& out, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// One icon file holding the entries of several single-entry icon files, in the given order.
std::string join_icons(const std::vector<std::string>& icons) {
    std::string directory, data;
    put_le(directory, 0, 2);
    put_le(directory, 1, 2);
    put_le(directory, static_cast<std::uint32_t>(icons.size()), 2);
    // The pictures start after the 6-byte header and one 16-byte entry per icon, so at 54 for
    // three icons.
    const std::size_t data_start = 6 + 16 * icons.size();
    for (const auto& icon : icons) {
        // Each input must hold exactly one entry with its picture straight after it, at byte 22 (6
        // + 16).
        std::string entry = icon.substr(6, 16);
        // Bytes 8 to 11 of an entry hold the picture's size. Three of them are read, which covers
        // pictures below 16 MB. The casts to unsigned char stop bytes from 0x80 up from being
        // sign-extended.
        const auto size = static_cast<std::uint32_t>(static_cast<unsigned char>(entry[8]) |
                                                     static_cast<unsigned char>(entry[9]) << 8 |
                                                     static_cast<unsigned char>(entry[10]) << 16);
        entry.replace(12, 4, std::string(4, '\0'));
        // The old offset was right only in the single-entry file. The new one counts the pictures
        // already appended, so it must be taken before `data` grows.
        const auto offset = static_cast<std::uint32_t>(data_start + data.size());
        for (int i = 0; i < 4; ++i) entry[12 + i] = static_cast<char>((offset >> (8 * i)) & 0xff);
        directory += entry;
        data += icon.substr(22, size);
    }
    return directory + data;
}

// A 2 x 2 bitmap entry: red, green on the top row, blue, white below; the mask (rows stored
// bottom to top) hides the top left pixel. A 32-bit entry carries `alpha` in every fourth byte.
std::string tiny_icon(std::uint32_t bits, std::uint8_t alpha) {
    std::string dib;
    put_le(dib, 40, 4);
    put_le(dib, 2, 4);
    put_le(dib, 4, 4);  // colour rows and mask rows
    put_le(dib, 1, 2);
    put_le(dib, bits, 2);
    // The fields so far take 16 bytes; these 24 zero bytes fill the header up to the 40 it
    // announces.
    for (int i = 0; i < 6; ++i) put_le(dib, 0, 4);
    // Bitmaps store a pixel as blue, green, red.
    const auto pixel = [&](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        dib += {static_cast<char>(b), static_cast<char>(g), static_cast<char>(r)};
        if (bits == 32) dib.push_back(static_cast<char>(alpha));
    };
    // Colour rows are stored bottom to top as well, so blue and white come first.
    pixel(0, 0, 255), pixel(255, 255, 255);
    if (bits == 24) dib += std::string(2, '\0');  // rows padded to 4 bytes
    pixel(255, 0, 0), pixel(0, 255, 0);
    if (bits == 24) dib += std::string(2, '\0');
    // A mask row has one bit per pixel, the highest bit leftmost, and is padded to 4 bytes. 0x80
    // therefore hides only the first pixel of its row.
    dib += std::string("\x00\x00\x00\x00", 4);  // bottom row: both shown
    dib += std::string("\x80\x00\x00\x00", 4);  // top row: the first hidden

    std::string icon;
    put_le(icon, 0, 2);
    put_le(icon, 1, 2);
    put_le(icon, 1, 2);
    // Width, height, palette size and a reserved byte, one byte each.
    icon += {2, 2, 0, 0};
    put_le(icon, 1, 2);
    put_le(icon, bits, 2);
    put_le(icon, static_cast<std::uint32_t>(dib.size()), 4);
    put_le(icon, 22, 4);
    return icon + dib;
}

TEST(DecodeIco, EntriesWrittenByFfmpegReadLikeTheSourceOrLikeGdkPixbuf) {
    struct Case {
        const char* file;
        std::vector<std::string> ffmpeg_args;
        bool lossless;
    };
    const Case cases[] = {
        {"bgra.ico", {"-pix_fmt", "bgra"}, true},
        {"png.ico", {"-c:v", "png", "-pix_fmt", "rgba"}, true},
        {"bgr24.ico", {"-pix_fmt", "bgr24"}, false},
        {"pal8.ico", {"-pix_fmt", "pal8"}, false},
    };
    TempDir temp;
    const auto source = pattern_image(37, 23);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        test::write_with_ffmpeg(source, temp / c.file, c.ffmpeg_args);
        const auto decoded = decode_image(read_bytes(temp / c.file), ImageFormat::ico);
        ASSERT_TRUE(decoded) << decoded.error();
        // Entries that keep all four channels must match the source itself. The others lose colour
        // or alpha when written, so the reference is a second decoder reading the same file.
        const auto expected = c.lossless ? source : test::pixbuf_decode(temp / c.file);
        ASSERT_EQ(decoded->width, expected.width);
        ASSERT_EQ(decoded->height, expected.height);
        for (std::uint32_t y = 0; y < expected.height; ++y) {
            for (std::uint32_t x = 0; x < expected.width; ++x) {
                const auto got = pixel_at(*decoded, x, y), want = pixel_at(expected, x, y);
                // The colour under a fully transparent pixel is invisible, and decoders may differ
                // on it.
                if (got[3] == 0 && want[3] == 0) continue;
                ASSERT_EQ(got, want) << "pixel " << x << "," << y;
            }
        }
    }
}

TEST(DecodeIco, TheLargestEntryIsDecodedWhereverItStands) {
    TempDir temp;
    test::write_with_ffmpeg(pattern_image(16, 16), temp / "small.ico", {"-pix_fmt", "bgra"});
    test::write_with_ffmpeg(pattern_image(48, 40), temp / "large.ico", {"-c:v", "png", "-pix_fmt", "rgba"});
    test::write_with_ffmpeg(pattern_image(32, 32), temp / "middle.ico", {"-pix_fmt", "bgr24"});
    const auto small = read_bytes(temp / "small.ico"), large = read_bytes(temp / "large.ico"),
               middle = read_bytes(temp / "middle.ico");
    // The 48 x 40 entry stands second, first and last in turn, so taking a fixed position would
    // fail at least one order. Its PNG data is lossless, which allows an exact comparison.
    for (const auto& order : {std::vector{small, large, middle}, std::vector{large, middle, small},
                              std::vector{middle, small, large}}) {
        const auto decoded = decode_image(join_icons(order), ImageFormat::ico);
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_EQ(*decoded, pattern_image(48, 40));
    }
}

TEST(DecodeIco, BitmapEntriesTakeTransparencyFromAlphaBytesElseFromTheMask) {
    struct Case {
        std::uint32_t bits;
        std::uint8_t alpha;
        test::Rgba top_left;
    };
    const Case cases[] = {
        {24, 0, {255, 0, 0, 0}},
        {32, 0, {255, 0, 0, 0}},        // alpha bytes all 0: the mask counts
        {32, 128, {255, 0, 0, 128}},    // alpha bytes present: the mask is ignored
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, alpha " << int(c.alpha));
        const auto decoded = decode_image(tiny_icon(c.bits, c.alpha), ImageFormat::ico);
        ASSERT_TRUE(decoded) << decoded.error();
        ASSERT_EQ(decoded->width, 2u);
        ASSERT_EQ(decoded->height, 2u);
        // Without usable alpha bytes, pixels the mask leaves visible are opaque; otherwise they
        // carry the alpha of the case.
        const std::uint8_t shown = c.alpha == 0 ? 255 : c.alpha;
        EXPECT_EQ(pixel_at(*decoded, 0, 0), c.top_left);
        EXPECT_EQ(pixel_at(*decoded, 1, 0), (test::Rgba{0, 255, 0, shown}));
        EXPECT_EQ(pixel_at(*decoded, 0, 1), (test::Rgba{0, 0, 255, shown}));
        EXPECT_EQ(pixel_at(*decoded, 1, 1), (test::Rgba{255, 255, 255, shown}));
    }
}

TEST(DecodeIco, DamagedDirectoriesAreRefused) {
    std::string no_entries = tiny_icon(24, 0).substr(0, 6);
    // Byte 4 is the low byte of the entry count, so the directory now announces no entries.
    no_entries[4] = 0;
    std::string past_end = tiny_icon(24, 0);
    // The offset field starts at byte 18 (6 + 12). Its low byte goes from 22 to 127, while the
    // whole file has 86 bytes.
    past_end[18] = 0x7f;  // offset far beyond the file
    const std::string cases[] = {
        "",
        no_entries,
        past_end,
        tiny_icon(24, 0).substr(0, 40),  // the entry cut short
        std::string("\0\0\3\0\1\0", 6),  // neither icon nor cursor
    };
    for (const auto& bytes : cases) EXPECT_FALSE(decode_image(bytes, ImageFormat::ico));
}

}  // namespace
}  // namespace ruvo::desktop
