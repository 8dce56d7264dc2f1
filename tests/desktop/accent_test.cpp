/*
 * Pins the colour rules behind the accent: picking one colour from an image, reading a hex colour
 * and pulling near-black or near-white text colours to pure black or white. The images are
 * synthetic, and those with two colours are built at 48 by 48 pixels, so the share of each colour
 * can be counted exactly. Each table sits close to a threshold, with values on one or both sides
 * of it.
 */
#include "desktop/accent.hpp"

#include <gtest/gtest.h>

#include "fixtures.hpp"

namespace ruvo::desktop {
namespace {

using test::fill;
using test::solid_image;

constexpr test::Rgba red{255, 0, 0, 255};
constexpr test::Rgba green{0, 255, 0, 255};
constexpr test::Rgba pure_blue{0, 0, 255, 255};
constexpr test::Rgba black{0, 0, 0, 255};

// Left half one colour, right half another, at the sample size so that nothing is blended.
core::RgbaImage halves(test::Rgba left, test::Rgba right) {
    auto image = solid_image(48, 48, left);
    fill(image, 24, 0, 48, 48, right);
    return image;
}

// The first `rows` rows in `top`, the rest in `rest`.
core::RgbaImage bands(std::uint32_t rows, test::Rgba top, test::Rgba rest) {
    auto image = solid_image(48, 48, rest);
    fill(image, 0, 0, 48, rows, top);
    return image;
}

struct AccentCase {
    const char* name;
    core::RgbaImage image;
    std::optional<std::string> accent;
};

TEST(ComputeImageAccent, Table) {
    auto speck = solid_image(48, 48, black);
    fill(speck, 0, 0, 46, 1, red);  // 46 of 2,304 pixels: 2 %, under the vivid share
    // The cut-off for opaque lies between alpha 63 and 64. With 34 rows red holds 1,632 pixels
    // against 672 blue, and the result is pure red with no blue mixed in. With 43 black rows, five
    // red ones remain: 240 pixels, 10.4 %, enough to win over the black. Swapping the halves of
    // the tie changes nothing, because green's hue of 120 degrees comes after red's 0 either way.
    const AccentCase cases[] = {
        {"fully transparent", solid_image(64, 64, {255, 0, 0, 63}), std::nullopt},
        {"alpha 64 counts as opaque", solid_image(64, 64, {255, 0, 0, 64}), "#ff0000"},
        {"black through the grey test", solid_image(30, 20, black), "#000000"},
        {"white through the grey test", solid_image(30, 20, {255, 255, 255, 255}), "#ffffff"},
        {"mid grey is kept", solid_image(30, 20, {128, 128, 128, 255}), "#808080"},
        {"dark grey 16 is black", solid_image(30, 20, {16, 16, 16, 255}), "#000000"},
        {"light grey 240 is white", solid_image(30, 20, {240, 240, 240, 255}), "#ffffff"},
        {"one saturated colour", solid_image(100, 60, red), "#ff0000"},
        {"low chroma: the weighted mean", solid_image(50, 50, {140, 128, 128, 255}), "#8c8080"},
        {"a tie goes to the later hue bin", halves(red, green), "#00ff00"},
        {"the tie rule ignores where the hues lie", halves(green, red), "#00ff00"},
        {"the hue window leaves the other hue out", bands(34, red, pure_blue), "#ff0000"},
        {"a vivid tenth beats a black background", bands(43, black, red), "#ff0000"},
        {"a speck of colour on black stays black", speck, "#000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(compute_image_accent(c.image), c.accent) << c.name;
}

// With no pixels there is nothing to average, and the answer is no colour, not black.
TEST(ComputeImageAccent, EmptyImageHasNone) { EXPECT_EQ(compute_image_accent(core::RgbaImage{}), std::nullopt); }

TEST(ParseHexColor, Table) {
    using Rgb = std::array<std::uint8_t, 3>;
    // Outer whitespace is trimmed first, then every leading hash. A space behind the hash
    // therefore remains and makes the text invalid. Exactly six hex digits must be left, in either
    // case.
    const std::pair<const char*, std::optional<Rgb>> cases[] = {
        {"#1d1f23", Rgb{0x1d, 0x1f, 0x23}},
        {" \t##1D1F23\n", Rgb{0x1d, 0x1f, 0x23}},
        {"1d1f23", Rgb{0x1d, 0x1f, 0x23}},
        {"#1d1f2", std::nullopt},
        {"#1d1f234", std::nullopt},
        {"#1d1f2g", std::nullopt},
        {"# 1d1f23", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, rgb] : cases) EXPECT_EQ(parse_hex_color(text), rgb) << text;
}

TEST(NormalizeAccentColor, Table) {
    // Both low saturation and an extreme lightness are needed for a change. For #2a2626 the
    // channels 42 and 38 give a saturation of 4/80 = 5 % and a lightness of 80/510 = 15.7 %, so it
    // turns black. #400000 is darker, at 12.5 %, but fully saturated and stays. Text that does not
    // parse comes back unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"#101010", "#000000"},    // near grey, lightness 6 %
        {"#2a2626", "#000000"},    // saturation 5 %, lightness 15.7 %
        {"#f0f0f0", "#ffffff"},    // lightness 94 %
        {"#808080", "#808080"},    // grey in the middle stays
        {"#400000", "#400000"},    // dark but saturated
        {"#ffe0e0", "#ffe0e0"},    // light but saturated
        {" #101010", "#000000"},   // parsed like any other
        {"not a colour", "not a colour"},
    };
    for (const auto& [text, normalized] : cases) EXPECT_EQ(normalize_accent_color(text), normalized) << text;
}

}  // namespace
}  // namespace ruvo::desktop
