// Accent colours of pictures: the analysis alone (a 48 x 48 source needs no resampling; a
// 1080p one pays for the triangle filter first), and a whole 4K PNG file, where decoding
// dominates. The 4K file is drawn by the system's ffmpeg when the benchmark starts.
#include <cstdint>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "core/rgba_image.hpp"
#include "desktop/accent.hpp"
#include "desktop/file_accent.hpp"
#include "platform/process_output.hpp"

namespace bench {

namespace {

ruvo::core::RgbaImage gradient(std::uint32_t width, std::uint32_t height) {
    ruvo::core::RgbaImage image{width, height, {}};
    image.pixels.reserve(std::size_t{width} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            image.pixels.push_back(static_cast<std::uint8_t>(x * 255 / width));
            image.pixels.push_back(static_cast<std::uint8_t>(y * 255 / height));
            image.pixels.push_back(static_cast<std::uint8_t>((x ^ y) & 0xff));
            image.pixels.push_back(255);
        }
    }
    return image;
}

void compute_accent(benchmark::State& state) {
    const auto image = gradient(static_cast<std::uint32_t>(state.range(0)), static_cast<std::uint32_t>(state.range(1)));
    for (auto _ : state) benchmark::DoNotOptimize(ruvo::desktop::compute_image_accent(image));
}
BENCHMARK(compute_accent)->Args({48, 48})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

void extract_4k_png(benchmark::State& state) {
    const auto file = std::filesystem::temp_directory_path() / "ruvo-bench-4k.png";
    ruvo::platform::Command command;
    command.program = "ffmpeg";
    command.args = {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=3840x2160",
                    "-frames:v", "1", file.string()};
    const auto made = ruvo::platform::run_to_completion(std::move(command));
    if (!made || !made->status.is_success()) {
        state.SkipWithError("ffmpeg could not draw the 4K picture");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(ruvo::desktop::extract_image_accent(file));
    std::filesystem::remove(file);
}
BENCHMARK(extract_4k_png)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench

BENCHMARK_MAIN();
