#pragma once
// The list of default videos (as the video service gives it, as cached, as shipped beside the
// program, or as found on disk) and the list of withdrawn videos, which has the same shape.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app_handle.hpp"
#include "core/json/json.hpp"
#include "core/result.hpp"

namespace ruvo::media {

struct VideoManifest {
    std::vector<std::string> videos;
    std::optional<std::string> remote_base;
    bool operator==(const VideoManifest&) const = default;
};

constexpr auto json_fields(json::For<VideoManifest>) {
    using json::field;
    return json::record<VideoManifest>("VideoManifest", field("videos", &VideoManifest::videos).or_empty(),
                                       field("remote_base", &VideoManifest::remote_base));
}

// "{maker_backend}/backend/videos/manifest.json" and ".../delete.json", read from the endpoints.
std::string video_manifest_url();
std::string video_delete_list_url();
// The manifest address up to its last "/", with trailing "/" removed.
std::string default_remote_base();

// Whether a name is one acceptable video file name: a safe file name, no leading full stop, and
// the extension mp4, mov, mkv or webm in any case.
bool is_default_video_name(std::string_view name);
// Whether the stem, lower-cased, is "default".
bool is_placeholder_video_name(std::string_view name);
// (stem is not "galaxy", lower-cased name): the galaxy videos first, then by lower-cased name.
std::pair<bool, std::string> video_sort_key(std::string_view name);
// Stable, so names equal but for case keep their order.
void sort_video_names(std::vector<std::string>& names);

// The regular files of a folder with valid UTF-8 names, in listing order; none when it cannot be
// listed.
std::vector<std::string> listed_file_names(const std::filesystem::path& folder);

// Drops unacceptable names, sorts, and puts the default base in for an absent or blank one.
VideoManifest normalize_video_manifest(VideoManifest manifest);
// The base a file name is put behind: the default for none or an empty one, else without
// trailing "/".
std::string manifest_remote_base(const VideoManifest& manifest);

// <videos_dir>/manifest-cache.json, normalized; none when missing or unreadable.
std::optional<VideoManifest> load_cached_video_manifest(const std::filesystem::path& videos_dir);
// The cache, else <resource_videos_dir>/manifest.json, else a listing of both folders.
VideoManifest load_video_manifest(const std::filesystem::path& videos_dir,
                                  const std::optional<std::filesystem::path>& resource_videos_dir);
// <videos_dir>/delete-cache.json, normalized; empty when missing or unreadable.
VideoManifest load_deleted_videos(const std::filesystem::path& videos_dir);
// Whether the withdrawn list names the video, ignoring ASCII case. Read afresh each call.
bool is_video_deleted(const std::filesystem::path& videos_dir, std::string_view name);
// Pretty JSON, written whole over <videos_dir>/<file_name>.
Result<void> save_video_manifest_file(const std::filesystem::path& videos_dir, std::string_view file_name,
                                      const VideoManifest& manifest);

}  // namespace ruvo::media
