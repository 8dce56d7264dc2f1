#pragma once
// The folder of the video copies made for playback.

#include <filesystem>

namespace ruvo::media {

// <launcher data folder>/video-playback-cache; creates nothing.
std::filesystem::path playback_cache_dir(const std::filesystem::path& launcher_data_dir);

}  // namespace ruvo::media
