/*
 * Reads, cleans and writes the lists of default and withdrawn videos. load_video_manifest takes
 * the first source that yields a manifest: the cache file, the shipped file, then the names found
 * on disk. Lists read from JSON pass through normalize_video_manifest before a caller sees them,
 * while save_video_manifest_file writes what it is given. Loading takes no lock, so a caller that
 * loads, changes and saves a list must hold video_files_lock around all three steps.
 */
#include "media/video_manifest.hpp"

#include <algorithm>
#include <system_error>

#include "core/atomic_file.hpp"
#include "core/http/endpoints.hpp"
#include "core/names.hpp"
#include "core/read_file.hpp"
#include "core/text/utf8.hpp"
#include "media/video_files_lock.hpp"

namespace ruvo::media {

namespace fs = std::filesystem;

namespace {

// The text before the last ".", unless that "." is the first character.
std::string_view file_stem_of(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return name;
    return name.substr(0, dot);
}

// A missing, unreadable or malformed file gives none alike, so load_video_manifest simply moves on
// to its next source.
std::optional<VideoManifest> read_manifest_file(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    const auto text = core::read_file_bytes(file);
    if (!text) return std::nullopt;
    auto manifest = json::read_text<VideoManifest>(*text);
    if (!manifest) return std::nullopt;
    return std::move(*manifest);
}

VideoManifest listed_video_manifest(const fs::path& videos_dir, const std::optional<fs::path>& resource_videos_dir) {
    std::vector<std::string> names;
    if (resource_videos_dir) {
        for (auto& name : listed_file_names(*resource_videos_dir)) {
            if (is_default_video_name(name)) names.push_back(std::move(name));
        }
    }
    for (auto& name : listed_file_names(videos_dir)) {
        if (name.ends_with(".part") || name == "download-state.json" || name == "manifest-cache.json") continue;
        // A video found in both folders is listed once. The comparison is exact, so names that
        // differ in case stay separate entries.
        if (!is_default_video_name(name) || std::ranges::find(names, name) != names.end()) continue;
        names.push_back(std::move(name));
    }
    sort_video_names(names);
    return VideoManifest{.videos = std::move(names), .remote_base = std::nullopt};
}

}  // namespace

std::vector<std::string> listed_file_names(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // A failed step ends the listing and keeps the names found so far; kind_ec is separate, so an
    // entry whose type cannot be read is only skipped.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code kind_ec;
        if (!it->is_regular_file(kind_ec)) continue;
        std::string name = it->path().filename().string();
        if (core::is_valid_utf8(name)) names.push_back(std::move(name));
    }
    return names;
}

std::string video_manifest_url() { return core::http::endpoints().maker_backend + "/backend/videos/manifest.json"; }

std::string video_delete_list_url() { return core::http::endpoints().maker_backend + "/backend/videos/delete.json"; }

std::string default_remote_base() {
    std::string base = video_manifest_url();
    // The address ends in "/manifest.json", so a "/" is found and ".../backend/videos" remains.
    base.erase(base.rfind('/'));
    while (base.ends_with('/')) base.pop_back();
    return base;
}

bool is_default_video_name(std::string_view name) {
    if (!core::is_safe_file_name(name) || name.front() == '.') return false;
    // The last full stop counts: "clip.mp4.part" has the extension "part" and is refused.
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string extension = core::to_lower_ascii(name.substr(dot + 1));
    return extension == "mp4" || extension == "mov" || extension == "mkv" || extension == "webm";
}

bool is_placeholder_video_name(std::string_view name) { return core::to_lower_ascii(file_stem_of(name)) == "default"; }

std::pair<bool, std::string> video_sort_key(std::string_view name) {
    // false sorts before true, so "Galaxy.mp4" with (false, "galaxy.mp4") comes ahead of
    // "aurora.mp4" with (true, "aurora.mp4").
    return {core::to_lower_ascii(file_stem_of(name)) != "galaxy", core::to_lower_ascii(name)};
}

void sort_video_names(std::vector<std::string>& names) {
    std::ranges::stable_sort(names, {}, [](const std::string& name) { return video_sort_key(name); });
}

VideoManifest normalize_video_manifest(VideoManifest manifest) {
    std::erase_if(manifest.videos, [](const std::string& name) { return !is_default_video_name(name); });
    sort_video_names(manifest.videos);
    // A base of white space only counts as absent. Any other is kept unchanged; its trailing "/"
    // go in manifest_remote_base.
    if (!manifest.remote_base || core::trim_white_space(*manifest.remote_base).empty()) {
        manifest.remote_base = default_remote_base();
    }
    return manifest;
}

std::string manifest_remote_base(const VideoManifest& manifest) {
    // Manifests listed from disk carry no base and are not normalized, so the default is applied
    // here too.
    if (!manifest.remote_base || manifest.remote_base->empty()) return default_remote_base();
    std::string base = *manifest.remote_base;
    while (base.ends_with('/')) base.pop_back();
    return base;
}

std::optional<VideoManifest> load_cached_video_manifest(const fs::path& videos_dir) {
    auto cached = read_manifest_file(videos_dir / "manifest-cache.json");
    if (!cached) return std::nullopt;
    return normalize_video_manifest(std::move(*cached));
}

VideoManifest load_video_manifest(const fs::path& videos_dir, const std::optional<fs::path>& resource_videos_dir) {
    // A readable cache wins even when its list of videos is empty.
    if (auto cached = load_cached_video_manifest(videos_dir)) return std::move(*cached);
    if (resource_videos_dir) {
        if (auto shipped = read_manifest_file(*resource_videos_dir / "manifest.json")) {
            return normalize_video_manifest(std::move(*shipped));
        }
    }
    return listed_video_manifest(videos_dir, resource_videos_dir);
}

VideoManifest load_deleted_videos(const fs::path& videos_dir) {
    auto list = read_manifest_file(videos_dir / "delete-cache.json");
    if (!list) return {};
    return normalize_video_manifest(std::move(*list));
}

// The list is cleaned on load, so an entry that is_default_video_name refuses never matches.
bool is_video_deleted(const fs::path& videos_dir, std::string_view name) {
    const std::string wanted = core::to_lower_ascii(name);
    return std::ranges::any_of(load_deleted_videos(videos_dir).videos,
                               [&](const std::string& video) { return core::to_lower_ascii(video) == wanted; });
}

Result<void> save_video_manifest_file(const fs::path& videos_dir, std::string_view file_name,
                                      const VideoManifest& manifest) {
    std::error_code ec;
    fs::create_directories(videos_dir, ec);
    if (ec) return os_error(ec.value());
    // The caller may already hold this lock on the same thread, as it is recursive.
    const std::lock_guard lock(video_files_lock());
    return core::write_file_atomic(videos_dir / std::string(file_name), json::write_record_pretty(manifest));
}

}  // namespace ruvo::media
