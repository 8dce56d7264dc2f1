/*
 * Finds an accent colour for a video by running ffprobe for its length and ffmpeg for single
 * frames. The length sets four moments; extract_video_accent grabs a PNG at each in turn and
 * returns the first accent that is neither pure black nor pure white, keeping the first such plain
 * one as a fallback. A tool that times out ends the whole search, while other failures only cost
 * that step.
 */
#include "desktop/video_accent.hpp"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "core/text/utf8.hpp"
#include "desktop/accent.hpp"
#include "desktop/image_file.hpp"

namespace ruvo::desktop {

namespace {

// ffmpeg reads "name:" at the start of an input as a protocol; the prefix keeps every path a
// plain file, whatever its name.
std::string file_input(const std::filesystem::path& video) { return "file:" + video.string(); }

// The probed duration; `timed_out` when ffprobe had to be killed.
struct Probe {
    // Empty without a timeout means the length is unknown, and the search goes on with fixed
    // moments.
    std::optional<double> duration;
    bool timed_out = false;
};

Probe probe_duration(const VideoTools& tools, const std::filesystem::path& video) {
    if (!tools.ffprobe) return {};
    const ToolRun run = run_tool(tools, *tools.ffprobe,
                                 {"-v", "error", "-show_entries", "format=duration", "-of",
                                  "default=noprint_wrappers=1:nokey=1", file_input(video)});
    if (run.end == ToolRun::End::timed_out) return {std::nullopt, true};
    if (run.end != ToolRun::End::finished) return {};
    return {parse_probed_duration(core::decode_utf8_lossy(run.out)), false};
}

ToolRun grab_frame(const VideoTools& tools, const std::filesystem::path& video, double seconds) {
    // With -ss ahead of -i, ffmpeg seeks in the input instead of decoding everything before that
    // moment. The final "-" sends the PNG to standard output, which arrives as run.out.
    return run_tool(tools, tools.ffmpeg,
                    {"-hide_banner", "-loglevel", "error", "-ss", fmt::format("{:.3f}", seconds), "-i",
                     file_input(video), "-frames:v", "1", "-f", "image2pipe", "-c:v", "png", "-"});
}

std::optional<std::string> frame_accent(const std::string& png) {
    // ffmpeg can finish without giving a frame, for example when the moment lies past the end.
    if (png.empty()) return std::nullopt;
    const auto image = decode_image(png, ImageFormat::png);
    if (!image) return std::nullopt;
    return compute_image_accent(*image);
}

}  // namespace

std::optional<double> parse_probed_duration(std::string_view output) {
    output = core::trim_white_space(output);
    double value = 0.0;
    const auto [end, error] = std::from_chars(output.data(), output.data() + output.size(), value);
    // The whole text must be one number: "12.48" passes, "N/A" and "12.48s" do not.
    if (output.empty() || error != std::errc{} || end != output.data() + output.size()) return std::nullopt;
    // from_chars also accepts "inf" and "nan", which would spoil the time points.
    if (!std::isfinite(value) || value <= 0.0) return std::nullopt;
    return value;
}

std::optional<std::array<double, 4>> video_time_points(std::optional<double> duration) {
    if (!duration) return std::array<double, 4>{0.5, 2.0, 5.0, 10.0};
    const double last = *duration - 0.05;
    if (last < 0.05) return std::nullopt;
    std::array<double, 4> points{0.12, 0.28, 0.45, 0.62};
    // Keeps each moment at least 0.05 s from both ends. A 10 s video gives 1.2, 2.8, 4.5 and 6.2;
    // at 0.2 s the first point, 0.024, is raised to 0.05.
    for (double& point : points) point = std::min(std::max(point * *duration, 0.05), last);
    return points;
}

std::optional<std::string> extract_video_accent(const std::filesystem::path& video,
                                                const std::optional<VideoTools>& tools) {
    if (!tools) return std::nullopt;
    const Probe probe = probe_duration(*tools, video);
    if (probe.timed_out) return std::nullopt;
    const auto points = video_time_points(probe.duration);
    if (!points) return std::nullopt;

    std::optional<std::string> black_or_white;
    for (const double point : *points) {
        const ToolRun run = grab_frame(*tools, video, point);
        // Gives up even if a black or white accent was already found, so a slow file does not cost
        // up to four timeouts.
        if (run.end == ToolRun::End::timed_out) return std::nullopt;
        if (run.end != ToolRun::End::finished) continue;
        auto accent = frame_accent(run.out);
        if (!accent) continue;
        if (*accent != "#000000" && *accent != "#ffffff") return accent;
        if (!black_or_white) black_or_white = std::move(accent);
    }
    return black_or_white;
}

}  // namespace ruvo::desktop
