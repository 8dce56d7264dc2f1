/*
 * Decodes PNG, JPEG, GIF, BMP and WebP pictures and checks pixels, refusals and the lookup of a
 * format by extension. Most inputs are written by ffmpeg into a temporary folder and judged by
 * same_pixels, against the source picture or GdkPixbuf's reading. Inputs that need an exact byte
 * layout are built in memory: interlaced_gif drives giflib, and png_chunk frames the parts of a
 * PNG that claims a huge size.
 */
#include "desktop/image_file.hpp"

#include <gif_lib.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::desktop {
namespace {

using test::pattern_image;
using test::pixel_at;
using test::TempDir;

// Equal pixels within `tolerance` per channel, except that the colour of a pixel transparent in
// both does not matter.
::testing::AssertionResult same_pixels(const core::RgbaImage& actual, const core::RgbaImage& expected,
                                       int tolerance = 0) {
    // Sizes are compared first because the loops below use the coordinates of `actual` to read
    // `expected` too.
    if (actual.width != expected.width || actual.height != expected.height) {
        return ::testing::AssertionFailure() << actual.width << "x" << actual.height << " instead of "
                                             << expected.width << "x" << expected.height;
    }
    for (std::uint32_t y = 0; y < actual.height; ++y) {
        for (std::uint32_t x = 0; x < actual.width; ++x) {
            const auto a = pixel_at(actual, x, y), e = pixel_at(expected, x, y);
            bool close = true;
            // The channels are promoted to int before the subtraction, so a difference such as 3 -
            // 5 is -2 and does not wrap around.
            for (int c = 0; c < 4; ++c) close = close && std::abs(a[c] - e[c]) <= tolerance;
            // The first pixel that is too far off ends the comparison, and its position and both
            // colours go into the message.
            if (close || (a[3] == 0 && e[3] == 0)) continue;
            return ::testing::AssertionFailure() << "pixel " << x << "," << y << ": " << int(a[0]) << " " << int(a[1])
                                                 << " " << int(a[2]) << " " << int(a[3]) << " instead of " << int(e[0])
                                                 << " " << int(e[1]) << " " << int(e[2]) << " " << int(e[3]);
        }
    }
    return ::testing::AssertionSuccess();
}

struct EncodedCase {
    const char* file;
    std::vector<std::string> ffmpeg_args;
    bool lossless;  // compared with the source pixels; else with GdkPixbuf's reading of the file
    // Where 8-bit values were widened on the way: swscale's widening is not exact, and
    // GdkPixbuf narrows 16-bit samples by their high byte and widens 5-bit ones by repeating
    // bits, where we round.
    int tolerance = 0;
};

TEST(DecodeImage, FilesWrittenByFfmpegReadLikeTheSourceOrLikeGdkPixbuf) {
    const EncodedCase cases[] = {
        {"rgba.png", {"-pix_fmt", "rgba"}, true},
        // 16 bits per channel without a gAMA chunk: scaled to 8 bits, not gamma-converted.
        {"rgba64.png", {"-pix_fmt", "rgba64be"}, true, 1},
        {"rgb.png", {"-pix_fmt", "rgb24"}, false},
        {"grey.png", {"-pix_fmt", "gray"}, false},
        {"grey16.png", {"-pix_fmt", "gray16be"}, false, 1},
        {"palette.png", {"-pix_fmt", "pal8"}, false},
        {"mono.png", {"-pix_fmt", "monob"}, false},
        {"lossless.webp", {"-c:v", "libwebp", "-lossless", "1"}, true},
        {"photo.jpg", {}, false},
        {"grey.jpg", {"-pix_fmt", "gray"}, false},
        {"palette.gif", {}, false},
        {"bgra.bmp", {"-pix_fmt", "bgra"}, false},
        {"bgr24.bmp", {"-pix_fmt", "bgr24"}, false},
        {"rgb565.bmp", {"-pix_fmt", "rgb565le"}, false, 1},
        {"rgb555.bmp", {"-pix_fmt", "rgb555le"}, false, 1},
        {"pal8.bmp", {"-pix_fmt", "pal8"}, false},
        {"grey.bmp", {"-pix_fmt", "gray"}, false},
        {"mono.bmp", {"-pix_fmt", "monob"}, false},
        {"rgb4.bmp", {"-pix_fmt", "rgb4_byte"}, false},
    };
    TempDir temp;
    const auto source = pattern_image(37, 23);  // odd sizes: row padding and partial bytes
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto file = temp / c.file;
        test::write_with_ffmpeg(source, file, c.ffmpeg_args);
        // extension() includes the dot, which substr(1) removes: ".png" becomes "png". The format
        // thus comes from the same lookup that the table test covers.
        const auto format = image_format_for_extension(file.extension().string().substr(1));
        ASSERT_TRUE(format);
        auto decoded = decode_image_file(file, *format);
        ASSERT_TRUE(decoded) << decoded.error();
        // The source serves as reference only where the encoding keeps all its channels. For the
        // rest, GdkPixbuf reads the very file that was decoded, so losses in the encoder affect
        // both sides alike.
        EXPECT_TRUE(same_pixels(*decoded, c.lossless ? source : test::pixbuf_decode(file), c.tolerance));
    }
}

TEST(DecodeImage, AnimationsGiveTheirFirstFrame) {
    TempDir temp;
    // One second of red and one of blue at one frame per second, joined into a two-frame
    // animation.
    const std::string red_then_blue =
        "color=c=red:s=20x12:r=1:d=1[a];color=c=blue:s=20x12:r=1:d=1[b];[a][b]concat=n=2,format=rgba";
    const std::pair<const char*, ImageFormat> cases[] = {{"moving.gif", ImageFormat::gif},
                                                         {"moving.webp", ImageFormat::webp}};
    for (const auto& [name, format] : cases) {
        SCOPED_TRACE(name);
        const auto file = temp / name;
        test::run_ffmpeg({"-f", "lavfi", "-i", red_then_blue, "-loop", "0", file.string()});
        auto decoded = decode_image_file(file, format);
        ASSERT_TRUE(decoded) << decoded.error();
        ASSERT_EQ(decoded->width, 20u);
        // The centre of the 20 x 12 picture. A decoder that returned the last frame, or drew all
        // frames over each other, would give blue here.
        const auto pixel = pixel_at(*decoded, 10, 6);
        // Loose bounds leave room for what the palette or lossy compression does to pure red.
        EXPECT_GT(pixel[0], 200);
        EXPECT_LT(pixel[2], 60);
        EXPECT_EQ(pixel[3], 255);
    }
}

// Writes an interlaced GIF by hand: giflib takes the rows in the order they are stored.
std::string interlaced_gif(const std::vector<std::uint8_t>& row_colours) {
    std::string bytes;
    // giflib hands each piece of output to this callback, which appends it to the string passed to
    // EGifOpen. Returning the full length reports success.
    const auto write = [](GifFileType* gif, const GifByteType* data, int length) {
        static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
        return length;
    };
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, write, &error);
    // The values in `row_colours` index this table, so they must stay within 0 to 3.
    // GifMakeMapObject accepts only powers of two as the number of colours.
    GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    const int height = static_cast<int>(row_colours.size());
    EGifPutScreenDesc(gif, 3, height, 2, 0, map);
    EGifPutImageDesc(gif, 0, 0, 3, height, true, nullptr);
    // The four passes of an interlaced GIF. With 11 rows they store 0, 8, then 4, then 2, 6, 10,
    // then 1, 3, 5, 7, 9, which covers each row once.
    for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
        for (int y = start; y < height; y += step) {
            GifPixelType line[3] = {row_colours[y], row_colours[y], row_colours[y]};
            EGifPutLine(gif, line, 3);
        }
    }
    // Closing writes the end of the GIF into `bytes`, so it has to come before the return.
    EGifCloseFile(gif, &error);
    // giflib works with its own copy of the map, so this one still has to be freed here.
    GifFreeMapObject(map);
    return bytes;
}

TEST(DecodeImage, InterlacedGifRowsLandInPlace) {
    // Neighbouring rows differ in colour, so misplaced rows are noticed. The second stored row is
    // row 8, red; left in stored order it would land on row 1, where green is expected.
    const std::vector<std::uint8_t> rows{1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};
    auto decoded = decode_image(interlaced_gif(rows), ImageFormat::gif);
    ASSERT_TRUE(decoded) << decoded.error();
    const test::Rgba expected[] = {{0, 0, 0, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
    for (std::uint32_t y = 0; y < rows.size(); ++y) EXPECT_EQ(pixel_at(*decoded, 1, y), expected[rows[y]]) << y;
}

std::string png_chunk(std::string_view type, std::string_view data) {
    std::string chunk;
    // The length is big-endian and counts only the data, not the type or the checksum.
    for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<char>((data.size() >> shift) & 0xff));
    chunk.append(type).append(data);
    // The checksum runs over the type and then the data, but not the length. `type` must have
    // exactly 4 characters, as the count is fixed here.
    const auto crc = crc32(crc32(0, reinterpret_cast<const Bytef*>(type.data()), 4),
                           reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<char>((crc >> shift) & 0xff));
    return chunk;
}

TEST(DecodeImage, HugeDimensionsAreRefusedBeforeAllocating) {
    // 40,000 x 40,000 pixels claimed by headers of a few bytes each.
    const std::string ihdr{"\x00\x00\x9c\x40\x00\x00\x9c\x40\x08\x06\x00\x00\x00", 13};
    // The chunks carry correct checksums, so the claimed size is what stands out and not a damaged
    // header. 0x9c40 is 40,000.
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr) + png_chunk("IDAT", "") +
                            png_chunk("IEND", "");
    // 54 bytes are the 14-byte file header plus the 40-byte info header, so the file ends where
    // its pixels should begin.
    std::string bmp(54, '\0');
    const auto put32 = [&bmp](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(10, 54);
    put32(14, 40);
    put32(18, 40000);
    put32(22, 40000);
    bmp[26] = 1;
    bmp[28] = 32;
    for (const auto& [bytes, format] : {std::pair{png, ImageFormat::png}, {bmp, ImageFormat::bmp}}) {
        auto decoded = decode_image(bytes, format);
        ASSERT_FALSE(decoded);
        // At 4 bytes per pixel the picture would need 6.4 GB. Checking the message tells a refusal
        // for size from a failure over the absent pixel data.
        EXPECT_EQ(decoded.error(), "The image is too large.");
    }
}

TEST(DecodeImage, DamagedOrForeignBytesFail) {
    TempDir temp;
    const auto source = pattern_image(40, 30);
    for (const char* name : {"whole.png", "whole.jpg", "whole.gif", "whole.bmp", "whole.webp"}) {
        test::write_with_ffmpeg(source, temp / name);
    }
    const std::pair<const char*, ImageFormat> formats[] = {{"whole.png", ImageFormat::png},
                                                           {"whole.jpg", ImageFormat::jpeg},
                                                           {"whole.gif", ImageFormat::gif},
                                                           {"whole.bmp", ImageFormat::bmp},
                                                           {"whole.webp", ImageFormat::webp}};
    for (const auto& [name, format] : formats) {
        SCOPED_TRACE(name);
        const std::string bytes = TempDir::read(temp / name);
        // Shows that the file itself is good, so the failures below come from the damage.
        EXPECT_TRUE(decode_image(bytes, format)) << "the whole file decodes";
        // A cut-off JPEG gives what it holds, grey below, as browsers show it.
        if (format != ImageFormat::jpeg) {
            EXPECT_FALSE(decode_image(bytes.substr(0, bytes.size() / 2), format)) << "half the file";
        }
        EXPECT_FALSE(decode_image("", format)) << "no bytes";
        // Bytes of another real format, to show that the requested format is not swapped for the
        // one found. PNG needs a different partner, as it cannot be foreign to itself.
        const char* foreign = format == ImageFormat::png ? "whole.jpg" : "whole.png";
        EXPECT_FALSE(decode_image(TempDir::read(temp / foreign), format)) << foreign;
    }
    EXPECT_FALSE(decode_image_file(temp / "missing.png", ImageFormat::png));
    // A folder exists but is no readable picture, unlike the path above, which does not exist.
    EXPECT_FALSE(decode_image_file(temp.path(), ImageFormat::png));
}

TEST(ImageFormatForExtension, Table) {
    // Letter case does not matter, but the whole text must match: "png " with a trailing space is
    // not trimmed.
    const std::pair<const char*, std::optional<ImageFormat>> cases[] = {
        {"png", ImageFormat::png},   {"PNG", ImageFormat::png},   {"jpg", ImageFormat::jpeg},
        {"JPeg", ImageFormat::jpeg}, {"gif", ImageFormat::gif},   {"bmp", ImageFormat::bmp},
        {"WebP", ImageFormat::webp}, {"tif", std::nullopt},       {"", std::nullopt},
        {"png ", std::nullopt},
    };
    for (const auto& [extension, format] : cases) EXPECT_EQ(image_format_for_extension(extension), format) << extension;
}

}  // namespace
}  // namespace ruvo::desktop
