#include "desktop/jpeg_encode.hpp"

#include <cstdio>

#include <jpeglib.h>

#include <gtest/gtest.h>

#include "desktop/image_file.hpp"
#include "fixtures.hpp"

namespace ruvo::desktop {
namespace {

using test::pixel_at;
using test::solid_image;

struct JpegHeader {
    int components = 0;
    J_COLOR_SPACE colour_space = JCS_UNKNOWN;
    int first_luma_quantizer = 0;
};

// The header as libjpeg reads it (libjpeg's default error handler ends the test on a bad file).
JpegHeader read_header(const std::string& bytes) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    JpegHeader header{info.num_components, info.jpeg_color_space, info.quant_tbl_ptrs[0]->quantval[0]};
    jpeg_destroy_decompress(&info);
    return header;
}

TEST(EncodeJpeg, WritesThreeChannelJpegAtTheAskedQuality) {
    // The standard luminance table starts at 16; libjpeg scales it by 2 - quality / 50 above 50.
    const std::pair<int, int> cases[] = {{75, 8}, {50, 16}, {100, 1}, {250, 1}};
    for (const auto& [quality, quantizer] : cases) {
        SCOPED_TRACE(quality);
        const auto bytes = encode_jpeg(test::pattern_image(40, 30), quality);
        ASSERT_TRUE(bytes) << bytes.error();
        const auto header = read_header(*bytes);
        EXPECT_EQ(header.components, 3);
        EXPECT_EQ(header.colour_space, JCS_YCbCr);
        EXPECT_EQ(header.first_luma_quantizer, quantizer);
    }
}

TEST(EncodeJpeg, AlphaIsDroppedNotBlended) {
    // Left half transparent red, right half half-transparent blue: both come back opaque in
    // their own colour, not mixed with black or white.
    auto image = solid_image(32, 16, {255, 0, 0, 0});
    test::fill(image, 16, 0, 32, 16, {0, 0, 255, 128});
    const auto bytes = encode_jpeg(image, 75);
    ASSERT_TRUE(bytes) << bytes.error();
    const auto decoded = decode_image(*bytes, ImageFormat::jpeg);
    ASSERT_TRUE(decoded) << decoded.error();
    ASSERT_EQ(decoded->width, 32u);
    ASSERT_EQ(decoded->height, 16u);
    const auto near = [](test::Rgba got, test::Rgba want) {
        for (int c = 0; c < 4; ++c) {
            if (std::abs(got[c] - want[c]) > 12) return false;
        }
        return true;
    };
    EXPECT_TRUE(near(pixel_at(*decoded, 4, 8), {255, 0, 0, 255}));
    EXPECT_TRUE(near(pixel_at(*decoded, 28, 8), {0, 0, 255, 255}));
}

TEST(EncodeJpeg, APictureWithoutPixelsIsRefused) {
    EXPECT_FALSE(encode_jpeg(core::RgbaImage{}, 75));
    EXPECT_FALSE(encode_jpeg(core::RgbaImage{4, 4, {}}, 75));  // pixels missing for its size
}

}  // namespace
}  // namespace ruvo::desktop
