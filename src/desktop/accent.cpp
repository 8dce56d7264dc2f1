/*
 * Picks one accent colour for a picture and tidies accent colours given as hex text. The picture
 * is shrunk to a small sample, and each pass then walks the sample's sufficiently opaque pixels.
 * An almost colourless picture may answer black or white at once; otherwise a histogram of hues
 * finds a dominant one and the pixels near it are averaged. Without a dominant hue the weighted
 * mean of all pixels in the lightness range is used, and a plain mean when no pixel is in that
 * range.
 */
#include "desktop/accent.hpp"

#include <fmt/format.h>

#include "core/text/utf8.hpp"
#include "desktop/hsl.hpp"
#include "desktop/resample.hpp"

namespace ruvo::desktop {

namespace {

using detail::Hsl;
using detail::to_hsl;

constexpr std::uint32_t sample_size = 48;
constexpr std::uint8_t opaque_alpha = 64;
constexpr int hue_bins = 36;

// The pixels of the 48 x 48 copy that take part: opaque ones, row by row.
template <class Visit>
void for_each_opaque(const core::RgbaImage& sample, Visit visit) {
    // Four bytes per pixel; the `i + 3` bound skips an incomplete last pixel.
    for (std::size_t i = 0; i + 3 < sample.pixels.size(); i += 4) {
        const std::uint8_t* p = sample.pixels.data() + i;
        if (p[3] < opaque_alpha) continue;
        visit(p[0], p[1], p[2], to_hsl(p[0], p[1], p[2]));
    }
}

bool in_lightness_range(const Hsl& hsl) { return hsl.lightness >= 4.0f && hsl.lightness <= 97.0f; }

// Running weighted sums; the mean is each channel divided by `weight`, which callers check for
// zero first.
struct ColourSums {
    float r = 0.0f, g = 0.0f, b = 0.0f, weight = 0.0f;

    void add(std::uint8_t red, std::uint8_t green, std::uint8_t blue, float w) {
        r += static_cast<float>(red) * w;
        g += static_cast<float>(green) * w;
        b += static_cast<float>(blue) * w;
        weight += w;
    }
};

// Rounding and clamping keep each channel at two hex digits. Normalizing can still turn a
// near-grey mean black or white.
std::string accent_text(float r, float g, float b) {
    const auto channel = [](float value) { return static_cast<int>(std::clamp(std::round(value), 0.0f, 255.0f)); };
    return normalize_accent_color(fmt::format("#{:02x}{:02x}{:02x}", channel(r), channel(g), channel(b)));
}

// The grey test: a picture of almost no colour that is mostly dark or mostly light.
std::optional<std::string> grey_answer(const core::RgbaImage& sample) {
    int total = 0, vivid = 0, colourful = 0, dark = 0, light = 0;
    for_each_opaque(sample, [&](std::uint8_t, std::uint8_t, std::uint8_t, const Hsl& hsl) {
        ++total;
        if (hsl.chroma >= 0.4f) ++vivid;
        // The order matters: a pixel of lightness 12 counts as colourful at saturation 20 but as
        // dark at saturation 10. Dull mid-tones count only towards the total.
        if (hsl.lightness > 10.0f && hsl.lightness < 92.0f && hsl.saturation >= 16.0f) {
            ++colourful;
        } else if (hsl.lightness <= 16.0f) {
            ++dark;
        } else if (hsl.lightness >= 84.0f) {
            ++light;
        }
    });
    if (total == 0) return std::nullopt;
    const auto share = [total](int count) { return static_cast<float>(count) / static_cast<float>(total); };
    // With all 2304 sample pixels opaque, 70 vivid or 185 colourful ones are enough to rule out a
    // grey answer.
    if (share(vivid) >= 0.03f || share(colourful) >= 0.08f) return std::nullopt;
    if (dark >= light && share(dark) >= 0.4f) return "#000000";
    if (light > dark && share(light) >= 0.4f) return "#ffffff";
    return std::nullopt;
}

// Favours mid-tones: lightness 9 gives 0.675, 52 gives the full 1, and 97 about 0.72.
float lightness_weight(float lightness) {
    if (lightness < 18.0f) return 0.35f + 0.65f * lightness / 18.0f;
    return 1.0f - 0.3f * std::fabs(lightness - 52.0f) / 48.0f;
}

struct Analysis {
    float total_chroma = 0.0f;  // T: the sum of C^2
    std::array<float, hue_bins> histogram{};
    ColourSums weighted;
};

Analysis analyse(const core::RgbaImage& sample) {
    Analysis analysis;
    for_each_opaque(sample, [&](std::uint8_t r, std::uint8_t g, std::uint8_t b, const Hsl& hsl) {
        if (!in_lightness_range(hsl)) return;
        const float chroma2 = hsl.chroma * hsl.chroma;
        analysis.total_chroma += chroma2;
        // Paler pixels fill no bin but still raise the total that a dominant hue is measured
        // against.
        if (hsl.chroma >= 0.1f) {
            // Hue 214 lands in bin 21; the cap keeps a hue of 360 inside the last bin.
            analysis.histogram[std::min(static_cast<int>(std::floor(hsl.hue / 10.0f)), hue_bins - 1)] += chroma2;
        }
        // The floor of 8 gives even pure greys some weight, so the sum is zero only when no pixel
        // is in range.
        const float w = std::max(hsl.saturation, 8.0f) / 100.0f * lightness_weight(hsl.lightness);
        analysis.weighted.add(r, g, b, w);
    });
    return analysis;
}

// The centre of the circularly smoothed histogram's highest bin when it stands out; a later
// bin wins a tie.
std::optional<float> dominant_hue(const Analysis& analysis) {
    const auto& h = analysis.histogram;
    int best = 0;
    float best_value = -1.0f;
    for (int i = 0; i < hue_bins; ++i) {
        // Each neighbour counts half. Adding `hue_bins - 1` steps back without a negative index,
        // so bin 0 has neighbours 35 and 1.
        const float smoothed = h[i] + (h[(i + hue_bins - 1) % hue_bins] + h[(i + 1) % hue_bins]) / 2.0f;
        if (smoothed >= best_value) {
            best = i;
            best_value = smoothed;
        }
    }
    // The first test catches an empty histogram, the second a peak of at most 8% of the total.
    if (best_value <= 0.0f || best_value <= 0.08f * analysis.total_chroma) return std::nullopt;
    // Bin 21 covers hues from 210 up to 220 and answers 215.
    return static_cast<float>(best * 10 + 5);
}

// The mean colour of the vivid pixels within 20 degrees of `hue`, weighted by C^2.
ColourSums hue_window(const core::RgbaImage& sample, float hue) {
    ColourSums sums;
    for_each_opaque(sample, [&](std::uint8_t r, std::uint8_t g, std::uint8_t b, const Hsl& hsl) {
        if (!in_lightness_range(hsl) || hsl.chroma < 0.1f) return;
        const float distance = std::fabs(hsl.hue - hue);
        // Hue is a circle: 355 and 5 are 350 apart by subtraction but 10 the short way. The window
        // also reaches both neighbouring bins, which may have lifted an empty bin to the top.
        if (std::min(distance, 360.0f - distance) > 20.0f) return;
        sums.add(r, g, b, hsl.chroma * hsl.chroma);
    });
    return sums;
}

std::optional<std::string> plain_mean(const core::RgbaImage& sample) {
    ColourSums sums;
    for_each_opaque(sample, [&](std::uint8_t r, std::uint8_t g, std::uint8_t b, const Hsl&) { sums.add(r, g, b, 1.0f); });
    // Each pixel weighs 1, so this means that none was opaque enough.
    if (sums.weight <= 0.0f) return std::nullopt;
    return accent_text(sums.r / sums.weight, sums.g / sums.weight, sums.b / sums.weight);
}

}  // namespace

std::optional<std::array<std::uint8_t, 3>> parse_hex_color(std::string_view text) {
    text = core::trim_white_space(text);
    while (!text.empty() && text.front() == '#') text.remove_prefix(1);
    if (text.size() != 6) return std::nullopt;
    std::array<std::uint8_t, 3> rgb{};
    for (std::size_t i = 0; i < 6; ++i) {
        const char c = text[i];
        int digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        // Two digits share one byte, high digit first: "1f" gives 1, then 1 * 16 + 15 = 31.
        rgb[i / 2] = static_cast<std::uint8_t>(rgb[i / 2] * 16 + digit);
    }
    return rgb;
}

std::string normalize_accent_color(std::string_view text) {
    const auto rgb = parse_hex_color(text);
    // Text that is not a six-digit hex colour passes through unchanged.
    if (!rgb) return std::string(text);
    const Hsl hsl = to_hsl((*rgb)[0], (*rgb)[1], (*rgb)[2]);
    // Only the dark and light ends snap: "#141414", at lightness 8 or so, becomes black, while
    // "#808080" comes back as it was written.
    if (hsl.grey || hsl.saturation < 16.0f) {
        if (hsl.lightness <= 16.0f) return "#000000";
        if (hsl.lightness >= 84.0f) return "#ffffff";
    }
    return std::string(text);
}

std::optional<std::string> compute_image_accent(const core::RgbaImage& image) {
    if (image.width == 0 || image.height == 0) return std::nullopt;
    const core::RgbaImage sample = resample(image, sample_size, sample_size, ResampleFilter::triangle);
    if (auto grey = grey_answer(sample)) return grey;

    const Analysis analysis = analyse(sample);
    const ColourSums& weighted = analysis.weighted;
    // Must come before the divisions by this weight below; it is reached when all opaque pixels
    // are nearly black or nearly white.
    if (weighted.weight <= 0.0f) return plain_mean(sample);
    if (const auto hue = dominant_hue(analysis)) {
        const ColourSums window = hue_window(sample, *hue);
        if (window.weight > 0.0f) {
            return accent_text(window.r / window.weight, window.g / window.weight, window.b / window.weight);
        }
    }
    return accent_text(weighted.r / weighted.weight, weighted.g / weighted.weight, weighted.b / weighted.weight);
}

}  // namespace ruvo::desktop
