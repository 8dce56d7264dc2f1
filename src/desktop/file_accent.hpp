#pragma once
// The accent colour of a background file, picture or video, chosen by its extension.

#include <filesystem>
#include <optional>
#include <string>

#include "desktop/video_tools.hpp"

namespace ruvo::desktop {

enum class MediaKind { image, video };

// By the extension in any case: png, jpg, jpeg, gif, bmp and webp are pictures; mp4, mov, mkv
// and webm videos. Nothing for any other extension, none, or one that is not valid UTF-8.
std::optional<MediaKind> media_kind_of(const std::filesystem::path& file);

// The picture decoded by the format its extension names, then compute_image_accent; nothing
// when it cannot be read or decoded.
std::optional<std::string> extract_image_accent(const std::filesystem::path& file);

// extract_image_accent for pictures, extract_video_accent for videos, nothing for other files.
std::optional<std::string> extract_file_accent(const std::filesystem::path& file,
                                               const std::optional<VideoTools>& tools);

}  // namespace ruvo::desktop
