#pragma once
// Pictures and clips for the desktop tests: pixels made in memory, files and videos written by
// the system's ffmpeg at test time, and GdkPixbuf as a second decoder.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "clip_fixtures.hpp"
#include "core/rgba_image.hpp"

namespace ruvo::test {

using Rgba = std::array<std::uint8_t, 4>;

core::RgbaImage solid_image(std::uint32_t width, std::uint32_t height, Rgba colour);
// Paints the rectangle [x0, x1) x [y0, y1).
void fill(core::RgbaImage& image, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1, Rgba colour);
Rgba pixel_at(const core::RgbaImage& image, std::uint32_t x, std::uint32_t y);

// A picture with something in every channel: gradients and a transparent corner.
core::RgbaImage pattern_image(std::uint32_t width, std::uint32_t height);

// Encodes the pixels with ffmpeg into `file`, the format taken from its extension; `extra` goes
// before the output name (an encoder, a pixel format).
void write_with_ffmpeg(const core::RgbaImage& image, const std::filesystem::path& file,
                       const std::vector<std::string>& extra = {});

// The file as GdkPixbuf decodes it, as RGBA; fails the test when it cannot.
core::RgbaImage pixbuf_decode(const std::filesystem::path& file);

// Writes an executable shell script.
void write_script(const std::filesystem::path& file, const std::string& body);

}  // namespace ruvo::test
