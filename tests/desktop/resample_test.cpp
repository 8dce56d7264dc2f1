#include "desktop/resample.hpp"

#include <gtest/gtest.h>

#include "fixtures.hpp"

namespace ruvo::desktop {
namespace {

using test::pixel_at;
using test::solid_image;

// One row of grey steps.
core::RgbaImage row_of(std::vector<std::uint8_t> values) {
    core::RgbaImage image = solid_image(static_cast<std::uint32_t>(values.size()), 1, {0, 0, 0, 255});
    for (std::uint32_t x = 0; x < image.width; ++x) test::fill(image, x, 0, x + 1, 1, {values[x], values[x], values[x], 255});
    return image;
}

TEST(Resample, TriangleWidensWithTheScaleWhenShrinking) {
    // 4 -> 2: each output pixel reads a support of 2 source pixels each side, with weights
    // (0.75, 0.75, 0.25) / 1.75 for the first and (0.25, 0.75, 0.75) / 1.75 for the second.
    // A filter of fixed support would answer 35 and 175 (the plain pair means).
    const auto out = resample(row_of({0, 70, 140, 210}), 2, 1, ResampleFilter::triangle);
    EXPECT_EQ(pixel_at(out, 0, 0)[0], 50);
    EXPECT_EQ(pixel_at(out, 1, 0)[0], 160);
}

TEST(Resample, TriangleEnlargingInterpolatesBetweenNeighbours) {
    // 2 -> 4: outputs sit at source positions -0.25, 0.25, 0.75, 1.25; the edges clamp.
    const auto out = resample(row_of({0, 200}), 4, 1, ResampleFilter::triangle);
    EXPECT_EQ(pixel_at(out, 0, 0)[0], 0);
    EXPECT_EQ(pixel_at(out, 1, 0)[0], 50);
    EXPECT_EQ(pixel_at(out, 2, 0)[0], 150);
    EXPECT_EQ(pixel_at(out, 3, 0)[0], 200);
}

TEST(Resample, FlatColourStaysFlatWithBothFilters) {
    for (const auto filter : {ResampleFilter::triangle, ResampleFilter::lanczos3}) {
        const auto out = resample(solid_image(300, 170, {12, 200, 99, 130}), 48, 48, filter);
        ASSERT_EQ(out.width, 48u);
        ASSERT_EQ(out.height, 48u);
        for (std::uint32_t y = 0; y < 48; ++y) {
            for (std::uint32_t x = 0; x < 48; ++x) ASSERT_EQ(pixel_at(out, x, y), (test::Rgba{12, 200, 99, 130}));
        }
    }
}

TEST(Resample, SameSizeIsACopy) {
    const auto source = test::pattern_image(48, 48);
    EXPECT_EQ(resample(source, 48, 48, ResampleFilter::triangle), source);
}

TEST(Resample, Lanczos3RingsAtAnEdgeAndClamps) {
    // A hard black-to-white edge, halved: the lobes of the sinc overshoot on both sides, which
    // the clamp keeps within 0..255, and the pixels next to the edge take in-between values.
    std::vector<std::uint8_t> values(16, 0);
    std::fill(values.begin() + 8, values.end(), 255);
    const auto out = resample(row_of(values), 8, 1, ResampleFilter::lanczos3);
    EXPECT_EQ(pixel_at(out, 0, 0)[0], 0);
    EXPECT_EQ(pixel_at(out, 7, 0)[0], 255);
    EXPECT_GT(pixel_at(out, 3, 0)[0], 0);
    EXPECT_LT(pixel_at(out, 3, 0)[0], 128);
    EXPECT_GT(pixel_at(out, 4, 0)[0], 128);
    EXPECT_LT(pixel_at(out, 4, 0)[0], 255);
    // Just before the rise the undershoot is clamped to 0, just after the overshoot to 255.
    EXPECT_EQ(pixel_at(out, 2, 0)[0], 0);
    EXPECT_EQ(pixel_at(out, 5, 0)[0], 255);
}

core::RgbaImage cropped(const core::RgbaImage& image, PixelWindow window) {
    core::RgbaImage out = solid_image(window.width, window.height, {0, 0, 0, 0});
    for (std::uint32_t y = 0; y < window.height; ++y) {
        for (std::uint32_t x = 0; x < window.width; ++x) {
            const auto p = pixel_at(image, window.x + x, window.y + y);
            test::fill(out, x, y, x + 1, y + 1, p);
        }
    }
    return out;
}

TEST(ResampleWindow, GivesTheCropOfTheWholeScaledPicture) {
    struct Case {
        std::uint32_t source_width, source_height, width, height;
        PixelWindow window;
    };
    const Case cases[] = {
        {90, 40, 45, 20, {10, 5, 20, 8}},     // shrinking
        {13, 7, 60, 33, {0, 0, 60, 33}},      // enlarging, the whole picture
        {13, 7, 60, 33, {47, 20, 13, 13}},    // enlarging, at the far corner
        {100, 9, 50, 18, {25, 0, 25, 18}},    // shrinking across, enlarging down
        {30, 30, 30, 30, {3, 4, 5, 6}},       // same size: a plain crop
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source_width << "x" << c.source_height << " to " << c.width << "x"
                                        << c.height << " at " << c.window.x << "," << c.window.y);
        const auto source = test::pattern_image(c.source_width, c.source_height);
        for (const auto filter : {ResampleFilter::triangle, ResampleFilter::lanczos3}) {
            EXPECT_EQ(resample_window(source, c.width, c.height, c.window, filter),
                      cropped(resample(source, c.width, c.height, filter), c.window));
        }
    }
}

TEST(ResampleWindow, AScaledSizeFarPastMemoryCostsOnlyTheWindow) {
    // 512 x 30,720,000 pixels would be 63 GB; the window alone is a few hundred KB.
    const auto out = resample_window(solid_image(1, 60000, {9, 80, 160, 255}), 512, 30'720'000,
                                     PixelWindow{0, 15'359'892, 512, 216}, ResampleFilter::triangle);
    ASSERT_EQ(out.width, 512u);
    ASSERT_EQ(out.height, 216u);
    EXPECT_EQ(out, solid_image(512, 216, {9, 80, 160, 255}));
}

}  // namespace
}  // namespace ruvo::desktop
