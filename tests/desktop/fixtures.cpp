/*
 * Supplies image helpers for the desktop tests. Pictures are built in memory as rows of RGBA
 * bytes, written to files by piping them raw into ffmpeg, and read back through GdkPixbuf, a
 * decoder independent of ffmpeg. A small script writer stands in for external programs.
 */
#include "fixtures.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <fstream>

#include <gtest/gtest.h>

namespace ruvo::test {

core::RgbaImage solid_image(std::uint32_t width, std::uint32_t height, Rgba colour) {
    core::RgbaImage image{width, height, {}};
    // Widening to size_t before multiplying keeps large sizes from wrapping in 32 bits.
    image.pixels.resize(std::size_t{width} * height * 4);
    fill(image, 0, 0, width, height, colour);
    return image;
}

// The end coordinates are exclusive and nothing is clipped: the rectangle must lie inside the
// image, or the copy writes past the pixels.
void fill(core::RgbaImage& image, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1, Rgba colour) {
    for (std::uint32_t y = y0; y < y1; ++y) {
        for (std::uint32_t x = x0; x < x1; ++x) {
            std::copy(colour.begin(), colour.end(), image.pixels.begin() + (std::size_t{y} * image.width + x) * 4);
        }
    }
}

// The caller must keep x and y inside the image; there is no bounds check.
Rgba pixel_at(const core::RgbaImage& image, std::uint32_t x, std::uint32_t y) {
    Rgba out{};
    std::copy_n(image.pixels.begin() + (std::size_t{y} * image.width + x) * 4, 4, out.begin());
    return out;
}

core::RgbaImage pattern_image(std::uint32_t width, std::uint32_t height) {
    core::RgbaImage image = solid_image(width, height, {0, 0, 0, 255});
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // Runs from 0 to 255 across the width; the maximum with 1 avoids dividing by zero for
            // a one-pixel image.
            const auto r = static_cast<std::uint8_t>(x * 255 / std::max(width - 1, 1u));
            const auto g = static_cast<std::uint8_t>(y * 255 / std::max(height - 1, 1u));
            const auto b = static_cast<std::uint8_t>((x + y) % 2 == 0 ? 200 : 40);
            // The top left quarter of each side is transparent: for 8 by 8 pixels that is x and y
            // below 2, four pixels.
            const std::uint8_t a = x < width / 4 && y < height / 4 ? 0 : 255;
            fill(image, x, y, x + 1, y + 1, {r, g, b, a});
        }
    }
    return image;
}

void write_with_ffmpeg(const core::RgbaImage& image, const std::filesystem::path& file,
                       const std::vector<std::string>& extra) {
    // Raw pixels carry no header, so format and size must be stated before the input they
    // describe.
    std::vector<std::string> args{"-f", "rawvideo", "-pix_fmt", "rgba", "-s",
                                  std::to_string(image.width) + "x" + std::to_string(image.height),
                                  "-i", "-", "-frames:v", "1"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(file.string());
    run_ffmpeg(args, std::string(image.pixels.begin(), image.pixels.end()));
}

core::RgbaImage pixbuf_decode(const std::filesystem::path& file) {
    GError* error = nullptr;
    GdkPixbuf* loaded = gdk_pixbuf_new_from_file(file.c_str(), &error);
    if (loaded == nullptr) {
        ADD_FAILURE() << "GdkPixbuf cannot read " << file << ": " << (error ? error->message : "?");
        if (error) g_error_free(error);
        return {};
    }
    // Both branches yield a reference of their own, so the two unrefs at the end balance in either
    // case.
    GdkPixbuf* rgba = gdk_pixbuf_get_has_alpha(loaded) ? g_object_ref(loaded) : gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0);
    core::RgbaImage image{static_cast<std::uint32_t>(gdk_pixbuf_get_width(rgba)),
                          static_cast<std::uint32_t>(gdk_pixbuf_get_height(rgba)), {}};
    const int stride = gdk_pixbuf_get_rowstride(rgba);
    const guchar* pixels = gdk_pixbuf_read_pixels(rgba);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        // Rows are copied one at a time because the stride may include padding beyond width × 4
        // bytes.
        image.pixels.insert(image.pixels.end(), pixels + y * stride, pixels + y * stride + image.width * 4);
    }
    g_object_unref(rgba);
    g_object_unref(loaded);
    return image;
}

void write_script(const std::filesystem::path& file, const std::string& body) {
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream closes at the end of this statement; Linux refuses to run a file still
    // open for writing.
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(file, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
}

}  // namespace ruvo::test
