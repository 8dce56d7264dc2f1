/*
 * Checks recognising a format from leading bytes and reading a picture's size without decoding it.
 * Files written by ffmpeg go through sniffing, measuring and decoding, and the three must agree.
 * Short byte strings written by hand cover near misses and header layouts that the encoder runs do
 * not pin down.
 */
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "desktop/image_file.hpp"
#include "desktop/image_size.hpp"
#include "desktop/image_sniff.hpp"
#include "fixtures.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::desktop {
namespace {

using test::TempDir;

std::string file_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct WrittenCase {
    const char* file;
    std::vector<std::string> ffmpeg_args;
    ImageFormat format;
};

// The format is stated for each file, so sniffing is checked against a fixed answer and not
// against the extension.
const WrittenCase written_cases[] = {
    {"a.png", {}, ImageFormat::png},
    {"a.jpg", {}, ImageFormat::jpeg},
    {"a.gif", {}, ImageFormat::gif},
    {"a.webp", {"-c:v", "libwebp"}, ImageFormat::webp},
    {"lossless.webp", {"-c:v", "libwebp", "-lossless", "1"}, ImageFormat::webp},
    {"a.bmp", {"-pix_fmt", "bgr24"}, ImageFormat::bmp},
    {"a.ico", {"-pix_fmt", "bgra"}, ImageFormat::ico},
    {"png.ico", {"-c:v", "png", "-pix_fmt", "rgba"}, ImageFormat::ico},
};

TEST(ImageHeaders, FilesOfEveryFormatAreRecognisedAndMeasuredAsTheyDecode) {
    TempDir temp;
    const auto source = test::pattern_image(37, 23);
    for (const auto& c : written_cases) {
        SCOPED_TRACE(c.file);
        test::write_with_ffmpeg(source, temp / c.file, c.ffmpeg_args);
        const auto bytes = file_bytes(temp / c.file);
        EXPECT_EQ(sniff_image_format(bytes), c.format);
        const auto size = read_image_size(bytes, c.format);
        ASSERT_TRUE(size) << size.error();
        const auto decoded = decode_image(bytes, c.format);
        ASSERT_TRUE(decoded) << decoded.error();
        // The decoded picture is the reference, so the measured size cannot drift from what
        // decoding yields.
        EXPECT_EQ(size->width, decoded->width);
        EXPECT_EQ(size->height, decoded->height);
        // Cut inside the header: no size, and no read past the end.
        EXPECT_FALSE(read_image_size(bytes.substr(0, 9), c.format));
    }
}

TEST(ImageHeaders, OtherBytesAreNoImage) {
    using namespace std::string_view_literals;
    // The sv literals keep their embedded zero bytes, where a plain C string would end at the
    // first. Several cases are near misses: a cut PNG signature, a RIFF file holding WAVE, an icon
    // directory with no entries, and one of type 2, a cursor.
    const std::string_view cases[] = {
        ""sv, "\x89PN"sv, "GIF88a"sv, "RIFF\0\0\0\0WAVEfmt "sv, "RIFF"sv, "\0\0\1\0\0\0"sv,
        "\0\0\2\0\1\0"sv, "<html>"sv, "\xff\xd8"sv,
    };
    for (const auto bytes : cases) EXPECT_FALSE(sniff_image_format(bytes)) << testing::PrintToString(bytes);
}

TEST(ImageHeaders, SizesComeFromTheHeaderAlone) {
    using namespace std::string_view_literals;
    // A PNG header announcing 1 x 60000 and nothing after it.
    const auto png = "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x01\0\0\xea\x60\x08\x06\0\0\0"sv;
    // The text stops after the 13 data bytes of IHDR, before its checksum. 0xea60 is 60,000.
    const auto size = read_image_size(png, ImageFormat::png);
    ASSERT_TRUE(size) << size.error();
    EXPECT_EQ(size->width, 1u);
    EXPECT_EQ(size->height, 60000u);

    // A GIF whose logical screen is 0 x 0: the first frame's extent, after an extension.
    const auto gif = "GIF89a\0\0\0\0\0\0\0!\xf9\x04\0\0\0\0\0,\x02\0\x03\0\x05\0\x07\0\0"sv;
    // The frame sits at 2,3 and measures 5 x 7, so its extent is 2 + 5 = 7 by 3 + 7 = 10.
    const auto gif_size = read_image_size(gif, ImageFormat::gif);
    ASSERT_TRUE(gif_size) << gif_size.error();
    EXPECT_EQ(gif_size->width, 7u);
    EXPECT_EQ(gif_size->height, 10u);

    // A JPEG whose frame header follows padding and an application segment.
    const auto jpeg = "\xff\xd8\xff\xe0\0\x04\0\0\xff\xff\xc2\0\x0b\x08\x01\x2c\x02\x58\x01\x01\x11\0"sv;
    // A segment's length includes its own two bytes, so 4 means two bytes to skip. The frame
    // header gives height before width: 0x012c is 300, 0x0258 is 600.
    const auto jpeg_size = read_image_size(jpeg, ImageFormat::jpeg);
    ASSERT_TRUE(jpeg_size) << jpeg_size.error();
    EXPECT_EQ(jpeg_size->width, 600u);
    EXPECT_EQ(jpeg_size->height, 300u);

    EXPECT_FALSE(read_image_size("\xff\xd8\xff\xda\0\x02"sv, ImageFormat::jpeg));  // scan before any frame
    EXPECT_FALSE(read_image_size(png, ImageFormat::jpeg));
}

}  // namespace
}  // namespace ruvo::desktop
