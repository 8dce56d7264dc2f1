#pragma once
// The two accent commands of the front end. Both block (files, pictures, ffmpeg): the dispatcher
// runs them on the blocking pool. Once their argument is read they answer a colour or null and
// never fail; the error side of the result is there for the dispatcher's sake only.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "desktop/video_tools.hpp"

namespace ruvo::desktop {

// `extract_background_accent`: the path, trimmed of white space, must resolve (links followed)
// to a regular file inside the backgrounds folder; then extract_file_accent.
Result<std::optional<std::string>> extract_background_accent(std::string_view path,
                                                             const std::filesystem::path& backgrounds_dir,
                                                             const std::optional<VideoTools>& tools);

// Where the local file of a default background video may lie.
struct DefaultVideoPlaces {
    std::filesystem::path downloads;                // <launcher data folder>/default-videos
    std::optional<std::filesystem::path> bundled;   // the videos shipped with the program, if any
    std::vector<std::string> removed;               // names on the list of removed videos
};

// The local file of a default video: the name trimmed; nothing when it is empty, holds "/" or
// "\", starts with a drive ("C:"), or is on the removed list (ASCII case ignored). Then the
// downloaded file when it is a regular file of at least one byte, else the bundled file of
// exactly that name, else the first bundled regular file whose name matches after lower-casing
// both.
std::optional<std::filesystem::path> find_default_video(std::string_view name, const DefaultVideoPlaces& places);

// `extract_default_video_accent`: find_default_video, then extract_video_accent whatever the
// file's extension.
Result<std::optional<std::string>> extract_default_video_accent(std::string_view filename,
                                                                const DefaultVideoPlaces& places,
                                                                const std::optional<VideoTools>& tools);

}  // namespace ruvo::desktop
