// The media files that come from the video service or from an earlier run: the default videos
// manifest (cached or shipped) and its withdrawn list, download-state.json, and ffprobe's size
// line. The first byte picks the file, the rest is its content. What reads is normalised: only
// acceptable names, sorted, a base without a trailing "/"; what is saved reads back the same.

#include <filesystem>
#include <string>

#include "fuzz_support.hpp"
#include "media/download_state.hpp"
#include "media/video_manifest.hpp"
#include "media/video_playback.hpp"

namespace fs = std::filesystem;
namespace media = ruvo::media;
using ruvo::fuzz::require;

namespace {

// The names of any manifest the launcher goes by; a listing of the folders keeps no base.
void check_names(const media::VideoManifest& manifest) {
    for (const auto& name : manifest.videos) require(media::is_default_video_name(name), "only video names", name);
    for (std::size_t i = 1; i < manifest.videos.size(); ++i) {
        require(!(media::video_sort_key(manifest.videos[i]) < media::video_sort_key(manifest.videos[i - 1])),
                "the videos are sorted", manifest.videos[i]);
    }
    require(!media::manifest_remote_base(manifest).ends_with('/'), "a base without a trailing slash");
}

void check_normalised(const media::VideoManifest& manifest) {
    check_names(manifest);
    require(media::normalize_video_manifest(manifest) == manifest, "normalising twice changes nothing");
}

void check_manifest(const fs::path& run, std::string_view bytes) {
    const fs::path videos = run / "videos";
    const fs::path shipped = run / "resources";
    fs::create_directories(videos);
    fs::create_directories(shipped);
    ruvo::fuzz::write_input_file(shipped / "manifest.json", bytes);
    check_names(media::load_video_manifest(videos, shipped));
    ruvo::fuzz::write_input_file(videos / "manifest-cache.json", bytes);
    const auto cached = media::load_cached_video_manifest(videos);
    if (cached) {
        check_normalised(*cached);
        require(media::save_video_manifest_file(videos, "manifest-cache.json", *cached).has_value(), "the cache writes");
        const auto again = media::load_cached_video_manifest(videos);
        require(again && *again == *cached, "the written cache reads as the same manifest");
    }
    ruvo::fuzz::write_input_file(videos / "delete-cache.json", bytes);
    const auto deleted = media::load_deleted_videos(videos);
    for (const auto& name : deleted.videos) require(media::is_video_deleted(videos, name), "a listed video is withdrawn");
}

void check_download_state(const fs::path& run, std::string_view bytes) {
    ruvo::fuzz::write_input_file(run / "download-state.json", bytes);
    const auto state = media::load_download_states(run);
    require(media::save_download_states(run, state).has_value(), "the state writes");
    require(media::load_download_states(run) == state, "the written state reads as the same state");
    media::reset_failed_downloads(run);
    for (const auto& [name, file] : media::load_download_states(run).files) {
        require(file.status != media::DownloadStatus::failed, "no failed download is left after the reset", name);
    }
}

void check_probed_size(std::string_view output) {
    const auto size = media::parse_probed_size(output);
    if (!size) return;
    const auto again = media::parse_probed_size(std::to_string(size->first) + "x" + std::to_string(size->second));
    require(again == size, "a size reads as written");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view bytes = ruvo::fuzz::as_text(data + 1, size - 1);
    const fs::path run = ruvo::fuzz::fresh_run_folder();
    switch (data[0] % 3) {
    case 0: check_manifest(run, bytes); break;
    case 1: check_download_state(run, bytes); break;
    default: check_probed_size(bytes); break;
    }
    ruvo::fuzz::remove_run_folder(run);
    return 0;
}
