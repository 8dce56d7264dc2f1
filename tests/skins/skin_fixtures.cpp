/*
 * Makes real image files for the skin tests and reads the program's icons back into pixels.
 * Drawing runs ImageMagick's convert through the shell, so it must be installed; decoding goes
 * through the desktop image reader. Failures are recorded with EXPECT, since ASSERT cannot be used
 * in functions that return a value, and the decoder then returns an empty image.
 */
#include "skin_fixtures.hpp"

#include <cstdlib>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/base64.hpp"
#include "desktop/image_file.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::test {
namespace skin_fixtures_detail {

// Red, green, blue, alpha: {200, 100, 0, 255} gives #C86400FF.
std::string hex_colour(const SkinRgba& c) { return fmt::format("#{:02X}{:02X}{:02X}{:02X}", c[0], c[1], c[2], c[3]); }

}  // namespace skin_fixtures_detail

std::string draw_skin_file(const SkinDrawing& drawing) {
    using skin_fixtures_detail::hex_colour;
    TempDir temp;
    const auto file = temp / "skin.out";
    // Rectangle corners are inclusive, so 8 to 15 covers 8 pixels, and +antialias keeps the edges
    // free of mixed colours. The quotes stop the shell from taking "#" as a comment.
    std::string command = fmt::format("convert -size {}x{} xc:'#00000000' +antialias -fill '{}' -draw 'rectangle 8,8 15,15'",
                                      drawing.width, drawing.height, hex_colour(drawing.face));
    if (drawing.hat) command += fmt::format(" -fill '{}' -draw 'rectangle 40,8 47,15'", hex_colour(*drawing.hat));
    // The format prefix decides the encoding, as the extension .out names none.
    command += fmt::format(" '{}:{}'", drawing.format, file.string());
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return TempDir::read(file);
}

core::RgbaImage decode_icon_data_url(const std::string& data_url) {
    constexpr std::string_view prefix = "data:image/png;base64,";
    EXPECT_TRUE(data_url.starts_with(prefix)) << data_url.substr(0, 40);
    // The min keeps substr from throwing when the text is shorter than the prefix.
    auto png = core::decode_base64(std::string_view(data_url).substr(std::min(prefix.size(), data_url.size())));
    EXPECT_TRUE(png) << "the data URL holds no base64";
    if (!png) return {};
    EXPECT_TRUE(png->starts_with("\x89PNG\r\n\x1a\n"));
    auto image = desktop::decode_image(*png, desktop::ImageFormat::png);
    EXPECT_TRUE(image) << image.error();
    return image.value_or(core::RgbaImage{});
}

// Rows of RGBA bytes: (31, 31) in a 32-pixel-wide icon starts at (31 × 32 + 31) × 4 = 4092. The
// coordinates must lie inside the image.
SkinRgba icon_pixel(const core::RgbaImage& image, std::uint32_t x, std::uint32_t y) {
    const auto at = (std::size_t{y} * image.width + x) * 4;
    return {image.pixels[at], image.pixels[at + 1], image.pixels[at + 2], image.pixels[at + 3]};
}

}  // namespace ruvo::test
