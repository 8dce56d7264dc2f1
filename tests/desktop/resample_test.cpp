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

}  // namespace
}  // namespace ruvo::desktop
