// Draws the launcher's two icon variants, 512 x 512 RGBA, and writes them as PNG byte arrays into
// a C++ source file for the desktop library: our own artwork, made from code at build time.
//
// The picture: a rounded tile with a vertical gradient and a block seen from above, its three
// faces in three shades. Edges are smoothed by 4 x 4 samples per pixel.
//
// Usage: draw_app_icons <output.cpp>

#include <png.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int size = 512;
constexpr int samples = 4;

struct Colour {
    float r, g, b;
};

// Splits 0xRRGGBB into channels from 0 to 255, so 0x3b82f6 gives 59, 130, 246.
Colour hex(unsigned value) {
    return {static_cast<float>((value >> 16) & 0xff), static_cast<float>((value >> 8) & 0xff),
            static_cast<float>(value & 0xff)};
}

struct Palette {
    Colour tile_top, tile_bottom, face_top, face_left, face_right;
};

struct Point {
    float x, y;
};

using Quad = std::array<Point, 4>;

// Even-odd test: counts the edges that a ray from p towards larger x crosses, and an odd count
// means inside. The corners must be in order around the quad, since each is joined to the next.
bool inside(const Quad& quad, Point p) {
    bool in = false;
    for (std::size_t i = 0, j = quad.size() - 1; i < quad.size(); j = i++) {
        const Point a = quad[i], b = quad[j];
        // Comparing both ends with the same strict test counts a shared corner once and skips
        // level edges, so the division is never by zero.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
}

// Clamps p to the inner square from 128 to 384 and compares its distance from there with the
// corner radius. Along the straight sides only one axis differs, by at most 104, so those points
// pass. The corner (24, 24) is 104 away on both axes, and 21632 > 10816 puts it outside.
bool inside_tile(Point p) {
    constexpr float low = 24.0f, high = 488.0f, radius = 104.0f;
    if (p.x < low || p.x > high || p.y < low || p.y > high) return false;
    const float cx = std::fmin(std::fmax(p.x, low + radius), high - radius);
    const float cy = std::fmin(std::fmax(p.y, low + radius), high - radius);
    return (p.x - cx) * (p.x - cx) + (p.y - cy) * (p.y - cy) <= radius * radius;
}

// The block's hexagon around its centre, split into its three visible faces.
const Point centre{256.0f, 272.0f};
// The six corners lie about 156 from the centre: 156 straight up or down, or 135 across and 78 up
// or down. The quads below copy these points, so they must stay defined after them.
const Point top{256.0f, 116.0f}, upper_right{391.0f, 194.0f}, lower_right{391.0f, 350.0f};
const Point bottom{256.0f, 428.0f}, lower_left{121.0f, 350.0f}, upper_left{121.0f, 194.0f};
const Quad face_top{top, upper_right, centre, upper_left};
const Quad face_left{upper_left, centre, bottom, lower_left};
const Quad face_right{centre, upper_right, lower_right, bottom};

// The colour at a point, and whether anything is drawn there.
bool sample(const Palette& palette, Point p, Colour& out) {
    // Outside the tile `out` keeps its value, and the caller must not use it.
    if (!inside_tile(p)) return false;
    if (inside(face_top, p)) {
        out = palette.face_top;
    } else if (inside(face_left, p)) {
        out = palette.face_left;
    } else if (inside(face_right, p)) {
        out = palette.face_right;
    } else {
        // 0 at the tile's upper edge (24) and 1 at its lower edge (488), so y = 256 gives an even
        // mix of the two colours.
        const float t = (p.y - 24.0f) / 464.0f;
        out = {palette.tile_top.r + (palette.tile_bottom.r - palette.tile_top.r) * t,
               palette.tile_top.g + (palette.tile_bottom.g - palette.tile_top.g) * t,
               palette.tile_top.b + (palette.tile_bottom.b - palette.tile_top.b) * t};
    }
    return true;
}

std::vector<unsigned char> draw(const Palette& palette) {
    // Starts as all zeros, so pixels that no sample hits stay fully transparent.
    std::vector<unsigned char> pixels(size * size * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            float r = 0, g = 0, b = 0;
            int hits = 0;
            for (int sy = 0; sy < samples; ++sy) {
                for (int sx = 0; sx < samples; ++sx) {
                    Colour colour{};
                    // Samples sit at the middle of each quarter: 0.125, 0.375, 0.625 and 0.875 of
                    // the pixel.
                    const Point p{x + (sx + 0.5f) / samples, y + (sy + 0.5f) / samples};
                    if (!sample(palette, p, colour)) continue;
                    r += colour.r;
                    g += colour.g;
                    b += colour.b;
                    ++hits;
                }
            }
            unsigned char* out = pixels.data() + (y * size + x) * 4;
            // Also keeps the averages below from dividing by zero.
            if (hits == 0) continue;
            // The average is over the hits alone, so edge pixels keep the full colour and only
            // alpha carries the coverage. With 4 of 16 samples hit, alpha is 63.75, rounded to 64.
            out[0] = static_cast<unsigned char>(std::lround(r / hits));
            out[1] = static_cast<unsigned char>(std::lround(g / hits));
            out[2] = static_cast<unsigned char>(std::lround(b / hits));
            out[3] = static_cast<unsigned char>(std::lround(255.0f * hits / (samples * samples)));
        }
    }
    return pixels;
}

// Returns an empty vector on failure, which main checks for.
std::vector<unsigned char> encode_png(const std::vector<unsigned char>& pixels) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = size;
    image.height = size;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t length = 0;
    // With no buffer, libpng only reports the size needed in `length`. The second call writes the
    // image and sets `length` to the bytes used, hence the resize.
    if (!png_image_write_to_memory(&image, nullptr, &length, 0, pixels.data(), 0, nullptr)) return {};
    std::vector<unsigned char> png(length);
    if (!png_image_write_to_memory(&image, png.data(), &length, 0, pixels.data(), 0, nullptr)) return {};
    png.resize(length);
    return png;
}

void write_array(std::ofstream& out, const std::string& name, const std::vector<unsigned char>& bytes) {
    out << "const unsigned char " << name << "[] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The cast makes the stream print a number instead of a character. A new line starts at
        // every sixteenth byte.
        out << (i % 16 == 0 ? "\n    " : " ") << static_cast<unsigned>(bytes[i]) << ",";
    }
    out << "\n};\nconst std::size_t " << name << "_size = sizeof " << name << ";\n\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: draw_app_icons <output.cpp>\n", stderr);
        return 2;
    }
    const Palette blue{hex(0x3b82f6), hex(0x1d4ed8), hex(0xffffff), hex(0xdbeafe), hex(0x93c5fd)};
    const Palette dark{hex(0x30343b), hex(0x16181c), hex(0xf3f4f6), hex(0x60a5fa), hex(0x2563eb)};
    const auto blue_png = encode_png(draw(blue));
    const auto dark_png = encode_png(draw(dark));
    // Checked before the output is opened, so a failed encoding does not truncate an existing
    // file.
    if (blue_png.empty() || dark_png.empty()) {
        std::fputs("draw_app_icons: PNG encoding failed\n", stderr);
        return 1;
    }
    std::ofstream out(argv[1], std::ios::binary);
    out << "// Written by tools/draw_app_icons.cpp at build time.\n"
           "#include \"desktop/app_icon_images.hpp\"\n\n"
           "namespace ruvo::desktop::detail {\n\n";
    write_array(out, "blue_icon_png", blue_png);
    write_array(out, "dark_icon_png", dark_png);
    out << "}  // namespace ruvo::desktop::detail\n";
    return out.good() ? 0 : 1;
}
