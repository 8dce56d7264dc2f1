/*
 * Makes test pictures with ffmpeg and checks single pixels of the tiles produced from them.
 * Striped pictures are described as a filter graph and drawn by the same call as any other graph,
 * which returns the bytes of the finished file.
 */
#include "artwork_fixtures.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "desktop/image_file.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::versions::artwork_testing {

std::string draw(const test::TempDir& temp, std::string_view file, const std::string& graph,
                 const std::vector<std::string>& extra) {
    const auto target = temp / file;
    std::vector<std::string> argv{"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-filter_complex", graph,
                                  "-frames:v", "1"};
    // Extra options go before the target because ffmpeg applies output options to the file that
    // follows them.
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(target.string());
    test::run_tool_ok(argv);
    return test::TempDir::read(target);
}

std::string stripes(const test::TempDir& temp, std::string_view file, char direction,
                    const std::vector<std::pair<std::string, int>>& bands, int across,
                    const std::vector<std::string>& extra) {
    std::string graph, inputs;
    for (std::size_t i = 0; i < bands.size(); ++i) {
        const auto& [colour, length] = bands[i];
        const int width = direction == 'h' ? length : across;
        const int height = direction == 'h' ? across : length;
        // For 'h', {"red", 744} and 600 across, the first band becomes
        // color=c=red:s=744x600,format=rgba[s0]; for 'v' the size is 600x744.
        graph += fmt::format("color=c={}:s={}x{},format=rgba[s{}];", colour, width, height, i);
        inputs += fmt::format("[s{}]", i);
    }
    // The direction letter completes the filter name, hstack or vstack, so no other letter works.
    // These filters need at least two inputs, and so at least two bands.
    graph += fmt::format("{}{}stack=inputs={}", inputs, direction, bands.size());
    return draw(temp, file, graph, extra);
}

core::RgbaImage decode_tile(const std::string& jpeg) {
    auto image = desktop::decode_image(jpeg, desktop::ImageFormat::jpeg);
    if (!image) {
        ADD_FAILURE() << "not a JPEG: " << image.error();
        return {};
    }
    return std::move(*image);
}

bool near(const core::RgbaImage& image, std::uint32_t x, std::uint32_t y, Rgb colour, int tolerance) {
    // A pixel outside the picture is a mismatch, so a tile that is too small fails instead of
    // being read past its end.
    if (x >= image.width || y >= image.height) return false;
    // Pixels lie row by row, 4 bytes each: x 2, y 1 in a width of 10 starts at byte 48. The cast
    // keeps the product from wrapping at 32 bits.
    const auto* p = image.pixels.data() + (std::size_t{y} * image.width + x) * 4;
    for (int c = 0; c < 3; ++c) {
        if (std::abs(p[c] - colour[c]) > tolerance) return false;
    }
    // The tolerance is for colour alone; the pixel must be fully opaque.
    return p[3] == 255;
}

}  // namespace ruvo::versions::artwork_testing
