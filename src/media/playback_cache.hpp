#pragma once
// The folder of the video copies made for playback, and the key that ties a copy to one version
// of its source file.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ruvo::media {

// <launcher data folder>/video-playback-cache; creates nothing.
std::filesystem::path playback_cache_dir(const std::filesystem::path& launcher_data_dir);

// Every scalar value other than an ASCII letter, digit, "-" or "_" becomes one "_".
std::string sanitize_cache_key(std::string_view text);
// "{stem}_{size}_{mtime seconds}" sanitized; none when the file's metadata cannot be read.
std::optional<std::string> playback_cache_key(const std::filesystem::path& source);
// Deletes the cache files of this version of `video` (names starting with its key and "_").
void remove_playback_cache_files(const std::filesystem::path& launcher_data_dir, const std::filesystem::path& video);

}  // namespace ruvo::media
