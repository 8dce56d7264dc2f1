// The window icon on the headless backend: a bad image is refused by every window, a good one
// by the headless window, which shows no icon.

#include <gtest/gtest.h>

#include "shell_harness.hpp"

namespace ruvo::test {
namespace {

core::RgbaImage image_of(std::uint32_t width, std::uint32_t height, std::size_t bytes) {
    return {width, height, std::vector<std::uint8_t>(bytes, 0x80)};
}

TEST(WindowIcon, HeadlessWindowRefusesEveryImageWithTheReason) {
    HeadlessHarness harness;
    const auto main = harness.app().window("main");
    ASSERT_TRUE(main);
    const std::pair<core::RgbaImage, std::string> cases[] = {
        {image_of(0, 16, 0), "The icon image is empty."},
        {image_of(16, 16, 16 * 16 * 4 - 1), "The icon image's pixels do not match its size."},
        {image_of(16, 16, 16 * 16 * 3), "The icon image's pixels do not match its size."},
        // Would overflow GdkPixbuf's int row stride.
        {image_of(1u << 30, 1, 0), "The icon image is too large."},
        {image_of(16, 8, 16 * 8 * 4), "This window cannot show an icon."},
    };
    for (const auto& [image, reason] : cases) {
        const auto set = main->set_icon(image);
        ASSERT_FALSE(set) << image.width << "x" << image.height;
        EXPECT_EQ(set.error(), reason);
    }
}

}  // namespace
}  // namespace ruvo::test
