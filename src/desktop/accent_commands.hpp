#pragma once
// The two accent commands of the front end. Both block (files, pictures, ffmpeg): the dispatcher
// runs them on the blocking pool. Once their argument is read they answer a colour or null and
// never fail; the error side of the result is there for the dispatcher's sake only.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "desktop/video_tools.hpp"

namespace ruvo::desktop {

// `extract_background_accent`: the path, trimmed of white space, must resolve (links followed)
// to a regular file inside the backgrounds folder; then extract_file_accent.
Result<std::optional<std::string>> extract_background_accent(std::string_view path,
                                                             const std::filesystem::path& backgrounds_dir,
                                                             const std::optional<VideoTools>& tools);

// `extract_default_video_accent` once the video's file is found (the media library's look-up):
// extract_video_accent whatever the file's extension; null without a file.
Result<std::optional<std::string>> extract_default_video_accent(const std::optional<std::filesystem::path>& video,
                                                                const std::optional<VideoTools>& tools);

}  // namespace ruvo::desktop
