/*
 * Scales in two passes over precomputed weights. taps_for lists, for each output row or column,
 * the source samples it reads and their weights; resample_window blends source rows into a float
 * buffer, then blends that buffer's columns into bytes. Only the window's rows and columns get
 * weights, but these are worked out from the full scaled size, so a window matches the same part
 * of the whole picture. resample is the case where the window covers everything.
 */
#include "desktop/resample.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace ruvo::desktop {

namespace {

float triangle_kernel(float x) {
    const float distance = std::fabs(x);
    return distance < 1.0f ? 1.0f - distance : 0.0f;
}

float sinc(float x) {
    // The limit at 0, where the division below would be 0 / 0.
    if (x == 0.0f) return 1.0f;
    const float a = x * std::numbers::pi_v<float>;
    return std::sin(a) / a;
}

float lanczos3_kernel(float x) { return std::fabs(x) < 3.0f ? sinc(x) * sinc(x / 3.0f) : 0.0f; }

struct Filter {
    float (*kernel)(float);
    // Distance from the centre beyond which the kernel is 0, in source pixels before any widening
    // for shrinking.
    float support;
};

Filter filter_for(ResampleFilter filter) {
    switch (filter) {
        case ResampleFilter::triangle: return {triangle_kernel, 1.0f};
        case ResampleFilter::lanczos3: return {lanczos3_kernel, 3.0f};
    }
    return {triangle_kernel, 1.0f};
}

// The source samples one output position reads, and their normalised weights.
struct Taps {
    std::uint32_t first = 0;
    std::vector<float> weights;
};

// Taps of the output positions [first_out, first_out + count) of a scale to target_size.
std::vector<Taps> taps_for(std::uint32_t source_size, std::uint32_t target_size, std::uint32_t first_out,
                           std::uint32_t count, const Filter& filter) {
    const float ratio = static_cast<float>(source_size) / static_cast<float>(target_size);
    // Widens the kernel when shrinking but leaves it alone when enlarging. For 4 pixels to 2 with
    // the triangle, ratio and scale are 2 and the support is 2.
    const float scale = std::max(ratio, 1.0f);
    const float support = filter.support * scale;
    std::vector<Taps> all(count);
    for (std::uint32_t i_out = 0; i_out < count; ++i_out) {
        const std::uint32_t out = first_out + i_out;
        // Pixel centres lie at half positions. In the 4 to 2 case, output 0 has its centre at 1.0
        // and reads samples 0 to 2 with raw weights 0.75, 0.75 and 0.25.
        const float centre = (static_cast<float>(out) + 0.5f) * ratio;
        const auto left = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor(centre - support)), 0,
                                                   std::int64_t{source_size} - 1);
        // The end is exclusive and at least left + 1, so each position has a sample to read even
        // at the picture's edge.
        const auto right = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::ceil(centre + support)), left + 1,
                                                    std::int64_t{source_size});
        Taps& taps = all[i_out];
        taps.first = static_cast<std::uint32_t>(left);
        float sum = 0.0f;
        for (std::int64_t i = left; i < right; ++i) {
            const float weight = filter.kernel((static_cast<float>(i) - (centre - 0.5f)) / scale);
            taps.weights.push_back(weight);
            sum += weight;
        }
        // Makes the weights add up to 1, which keeps brightness even where the edge cuts samples
        // off: 0.75, 0.75, 0.25 become 3/7, 3/7, 1/7.
        for (float& weight : taps.weights) weight /= sum;
    }
    return all;
}

// The clamp is needed because lanczos3 has negative weights and can overshoot 0..255 near sharp
// edges; casting such a float to a byte would be undefined.
std::uint8_t to_byte(float value) { return static_cast<std::uint8_t>(std::round(std::clamp(value, 0.0f, 255.0f))); }

core::RgbaImage crop(const core::RgbaImage& source, PixelWindow window) {
    core::RgbaImage target;
    target.width = window.width;
    target.height = window.height;
    target.pixels.resize(std::size_t{window.width} * window.height * 4);
    for (std::uint32_t y = 0; y < window.height; ++y) {
        const auto* in = source.pixels.data() + ((std::size_t{window.y} + y) * source.width + window.x) * 4;
        std::copy_n(in, std::size_t{window.width} * 4, target.pixels.data() + std::size_t{y} * window.width * 4);
    }
    return target;
}

}  // namespace

core::RgbaImage resample_window(const core::RgbaImage& source, std::uint32_t width, std::uint32_t height,
                                PixelWindow window, ResampleFilter filter) {
    // No filter runs at equal size, so the bytes are copied unchanged.
    if (source.width == width && source.height == height) return crop(source, window);
    const Filter chosen = filter_for(filter);
    const auto row_taps = taps_for(source.height, height, window.y, window.height, chosen);
    const auto column_taps = taps_for(source.width, width, window.x, window.width, chosen);

    // Only the source columns the window's column taps read take part in the row pass.
    const std::size_t first_column = column_taps.front().first;
    // Centres grow with the output position, so the first column's taps start the range and the
    // last column's end it. Both calls need a window with at least one column.
    const std::size_t span = column_taps.back().first + column_taps.back().weights.size() - first_column;

    // Rows first: the span's columns x the window's rows, kept unrounded.
    std::vector<float> between(span * window.height * 4);
    for (std::uint32_t y = 0; y < window.height; ++y) {
        const Taps& taps = row_taps[y];
        float* out = between.data() + y * span * 4;
        for (std::size_t i = 0; i < taps.weights.size(); ++i) {
            const float weight = taps.weights[i];
            const std::uint8_t* in = source.pixels.data() + ((taps.first + i) * source.width + first_column) * 4;
            // Adds one weighted source row to the output row; this relies on the buffer starting
            // at zero.
            for (std::size_t c = 0; c < span * 4; ++c) out[c] += static_cast<float>(in[c]) * weight;
        }
    }

    core::RgbaImage target;
    target.width = window.width;
    target.height = window.height;
    target.pixels.resize(std::size_t{window.width} * window.height * 4);
    for (std::uint32_t y = 0; y < window.height; ++y) {
        const float* row = between.data() + y * span * 4;
        std::uint8_t* out = target.pixels.data() + std::size_t{y} * window.width * 4;
        for (std::uint32_t x = 0; x < window.width; ++x) {
            const Taps& taps = column_taps[x];
            float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            for (std::size_t i = 0; i < taps.weights.size(); ++i) {
                // Taps count from the source's left edge, while the buffer starts at first_column.
                const float* in = row + (taps.first - first_column + i) * 4;
                for (int c = 0; c < 4; ++c) sum[c] += in[c] * taps.weights[i];
            }
            for (int c = 0; c < 4; ++c) out[x * 4 + c] = to_byte(sum[c]);
        }
    }
    return target;
}

core::RgbaImage resample(const core::RgbaImage& source, std::uint32_t width, std::uint32_t height,
                         ResampleFilter filter) {
    return resample_window(source, width, height, PixelWindow{0, 0, width, height}, filter);
}

}  // namespace ruvo::desktop
