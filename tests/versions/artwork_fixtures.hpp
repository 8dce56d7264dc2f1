#pragma once
// Pictures for the artwork tests, drawn by ffmpeg's own sources at test time, and a look at the
// tiles that come back.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/rgba_image.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::versions::artwork_testing {

using Rgb = std::array<int, 3>;

// Runs ffmpeg on a filter graph and writes its first frame to `file` (format by extension).
std::string draw(const test::TempDir& temp, std::string_view file, const std::string& graph,
                 const std::vector<std::string>& extra = {});

// A picture of coloured stripes side by side ("h") or one above the other ("v"):
// {{"red", 744}, {"lime", 512}, ...} with `across` pixels the other way.
std::string stripes(const test::TempDir& temp, std::string_view file, char direction,
                    const std::vector<std::pair<std::string, int>>& bands, int across,
                    const std::vector<std::string>& extra = {});

// The JPEG bytes decoded, failing the test when they are not a JPEG.
core::RgbaImage decode_tile(const std::string& jpeg);

// Within `tolerance` per channel; JPEG moves colours a little.
bool near(const core::RgbaImage& image, std::uint32_t x, std::uint32_t y, Rgb colour, int tolerance = 40);

}  // namespace ruvo::versions::artwork_testing
