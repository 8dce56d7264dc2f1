/*
 * Checks how a skin's pixels become the head icon and how the icon becomes a data URL. The skins
 * are built in memory, transparent except for the pixels a test sets, so each expected colour can
 * be traced to its source. The face is read from the block at (8, 8) and the hat from the block at
 * (40, 8), and each of their pixels fills 4 × 4 pixels of the 32 × 32 icon.
 */
#include "skins/skin_head.hpp"

#include <gtest/gtest.h>

#include "skin_fixtures.hpp"

namespace ruvo::skins {
namespace {

using test::SkinRgba;

core::RgbaImage blank_skin(std::uint32_t width, std::uint32_t height) {
    return {.width = width, .height = height, .pixels = std::vector<std::uint8_t>(std::size_t{width} * height * 4, 0)};
}

// Overwrites all four channels without blending. The point must lie inside the image, as nothing
// checks it.
void put(core::RgbaImage& image, std::uint32_t x, std::uint32_t y, SkinRgba colour) {
    const auto at = (std::size_t{y} * image.width + x) * 4;
    std::copy(colour.begin(), colour.end(), image.pixels.begin() + static_cast<std::ptrdiff_t>(at));
}

// The two points are the top left corners of face and hat, so both land in the icon's pixel (0,
// 0).
SkinRgba head_pixel_over(SkinRgba face, SkinRgba hat, std::uint32_t height = 64) {
    auto skin = blank_skin(64, height);
    put(skin, 8, 8, face);
    put(skin, 40, 8, hat);
    return test::icon_pixel(render_skin_head(skin, head_icon_size), 0, 0);
}

// Mixed channels are cut, not rounded: red at hat alpha 128 is 200 × 127/255 = 99.6, giving 99.
// For the translucent face, 10 × 155/255 = 6.1 gives 6, and the alpha is the larger of 40 and 100.
TEST(SkinHead, BlendsTheHatOverTheFace) {
    const SkinRgba face{200, 100, 0, 255};
    struct Case {
        SkinRgba hat;
        SkinRgba expected;
    };
    const Case cases[] = {
        {{0, 0, 200, 128}, {99, 49, 100, 255}},
        {{0, 0, 200, 0}, face},
        {{0, 0, 200, 255}, {0, 0, 200, 255}},
        {{0, 0, 200, 254}, {0, 0, 199, 255}},  // 254/255 is below the opaque threshold: mixed
    };
    for (const auto& [hat, expected] : cases) EXPECT_EQ(head_pixel_over(face, hat), expected) << int(hat[3]);
    // A translucent face keeps the larger alpha; an opaque hat replaces all four channels.
    EXPECT_EQ(head_pixel_over({10, 20, 30, 40}, {0, 0, 0, 100}), (SkinRgba{6, 12, 18, 100}));
    EXPECT_EQ(head_pixel_over({10, 20, 30, 40}, {1, 2, 3, 255}), (SkinRgba{1, 2, 3, 255}));
    // The old 64 × 32 layout has no hat layer.
    EXPECT_EQ(head_pixel_over(face, {0, 0, 200, 255}, 32), face);
}

TEST(SkinHead, EachFacePixelBecomesAFourByFourBlock) {
    auto skin = blank_skin(64, 64);
    for (std::uint32_t y = 0; y < 8; ++y) {
        // The colour encodes the position, and 7 × 30 = 210 still fits a byte. Icon pixel (5, 0)
        // must therefore show x / 4 = 1, a red of 30.
        for (std::uint32_t x = 0; x < 8; ++x) put(skin, 8 + x, 8 + y, {std::uint8_t(x * 30), std::uint8_t(y * 30), 7, 255});
    }
    const auto icon = render_skin_head(skin, head_icon_size);
    ASSERT_EQ(icon.width, 32u);
    ASSERT_EQ(icon.height, 32u);
    for (std::uint32_t y = 0; y < 32; ++y) {
        for (std::uint32_t x = 0; x < 32; ++x) {
            ASSERT_EQ(test::icon_pixel(icon, x, y), (SkinRgba{std::uint8_t(x / 4 * 30), std::uint8_t(y / 4 * 30), 7, 255}))
                << x << "," << y;
        }
    }
}

TEST(SkinHead, AHighResolutionSkinGivesItsOwnEightByEightBlockUnscaled) {
    auto skin = blank_skin(128, 128);
    put(skin, 8, 8, {1, 2, 3, 255});
    put(skin, 15, 15, {4, 5, 6, 255});
    put(skin, 16, 16, {9, 9, 9, 255});  // the face of a 64-pixel skin scaled up would reach here
    const auto icon = render_skin_head(skin, head_icon_size);
    EXPECT_EQ(test::icon_pixel(icon, 0, 0), (SkinRgba{1, 2, 3, 255}));
    EXPECT_EQ(test::icon_pixel(icon, 31, 31), (SkinRgba{4, 5, 6, 255}));
    // Icon pixel (16, 16) comes from head pixel (4, 4), that is skin pixel (12, 12), which was
    // left transparent.
    EXPECT_EQ(test::icon_pixel(icon, 16, 16), (SkinRgba{0, 0, 0, 0}));
}

TEST(SkinHead, SkinsTooSmallForAFaceGiveTheGreyPlaceholder) {
    // These sizes miss the minimum of 64 × 32 in width, in height or in both.
    for (auto [width, height] : {std::pair{63u, 64u}, std::pair{32u, 32u}, std::pair{64u, 31u}, std::pair{0u, 0u}}) {
        auto skin = blank_skin(width, height);
        // White pixels make sure that the grey cannot come from the skin itself.
        if (!skin.pixels.empty()) std::fill(skin.pixels.begin(), skin.pixels.end(), 255);
        const auto icon = render_skin_head(skin, head_icon_size);
        ASSERT_EQ(icon.pixels.size(), 32u * 32u * 4u);
        for (std::uint32_t i = 0; i < 32 * 32; ++i) {
            ASSERT_EQ(test::icon_pixel(icon, i % 32, i / 32), (SkinRgba{120, 120, 120, 255})) << width << "x" << height;
        }
    }
}

TEST(SkinHead, TheDataUrlHoldsAnRgbaPngOfTheIcon) {
    auto skin = blank_skin(64, 64);
    // Faint colours at alpha 4 would be lost if the PNG step multiplied them by their alpha, so
    // equality shows that all channels survive.
    put(skin, 9, 8, {1, 2, 3, 4});
    const auto icon = render_skin_head(skin, head_icon_size);
    auto url = png_data_url(icon);
    ASSERT_TRUE(url) << url.error();
    EXPECT_EQ(test::decode_icon_data_url(*url), icon);
    // An image without pixels gives an error instead of an empty address.
    EXPECT_FALSE(png_data_url(core::RgbaImage{}));
}

}  // namespace
}  // namespace ruvo::skins
