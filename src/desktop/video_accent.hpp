#pragma once
// The accent colour of a video: single frames grabbed by ffmpeg at a few time points, measured
// like pictures.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/video_tools.hpp"

namespace ruvo::desktop {

// The duration in seconds that ffprobe printed: a finite decimal number above 0, white space
// around it allowed; nothing otherwise.
std::optional<double> parse_probed_duration(std::string_view output);

// Where frames are taken, in seconds. With a duration: 12 %, 28 %, 45 % and 62 % of it, each kept
// within [0.05, duration - 0.05]; without one: 0.5, 2, 5 and 10. Nothing for a duration under
// 0.1 s, where that range is empty: such a clip has no frame worth measuring.
std::optional<std::array<double, 4>> video_time_points(std::optional<double> duration);

// Grabs a frame at each time point in turn and answers the first accent that is not black or
// white; else the first black or white one; else nothing. Nothing without tools, and nothing as
// soon as one run passes the tools' time limit.
std::optional<std::string> extract_video_accent(const std::filesystem::path& video,
                                                const std::optional<VideoTools>& tools);

}  // namespace ruvo::desktop
