#pragma once
// What the front end learns about the default videos: the list with labels and removed flags,
// each video's download state, and the progress events.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app_handle.hpp"
#include "core/json/json.hpp"
#include "media/download_state.hpp"

namespace ruvo::media {

struct DefaultVideoEntry {
    std::string filename;
    std::string label;
    bool deleted = false;
    bool operator==(const DefaultVideoEntry&) const = default;
};

constexpr auto json_fields(json::For<DefaultVideoEntry>) {
    using json::field;
    return json::record<DefaultVideoEntry>("DefaultVideoEntry", field("filename", &DefaultVideoEntry::filename),
                                           field("label", &DefaultVideoEntry::label),
                                           field("deleted", &DefaultVideoEntry::deleted));
}

struct DefaultVideoDownloadState {
    std::string filename;
    DownloadStatus status = DownloadStatus::pending;
    std::uint64_t bytes_downloaded = 0;
    std::optional<std::uint64_t> bytes_total;
    bool is_remote = false;
    bool operator==(const DefaultVideoDownloadState&) const = default;
};

constexpr auto json_fields(json::For<DefaultVideoDownloadState>) {
    using json::field;
    using S = DefaultVideoDownloadState;
    return json::record<S>("DefaultVideoDownloadState", field("filename", &S::filename), field("status", &S::status),
                           field("bytes_downloaded", &S::bytes_downloaded), field("bytes_total", &S::bytes_total),
                           field("is_remote", &S::is_remote));
}

struct DefaultVideoProgress {
    std::string filename;
    DownloadStatus status = DownloadStatus::pending;
    std::uint64_t bytes_downloaded = 0;
    std::optional<std::uint64_t> bytes_total;
    bool operator==(const DefaultVideoProgress&) const = default;
};

constexpr auto json_fields(json::For<DefaultVideoProgress>) {
    using json::field;
    using P = DefaultVideoProgress;
    return json::record<P>("DefaultVideoProgress", field("filename", &P::filename), field("status", &P::status),
                           field("bytes_downloaded", &P::bytes_downloaded), field("bytes_total", &P::bytes_total));
}

// A file name and whether it is a local file the current manifest no longer lists.
using DefaultVideoName = std::pair<std::string, bool>;

// The stem with every "_" as a space; the whole name when it has no stem.
std::string video_title_from_filename(std::string_view name);
std::vector<DefaultVideoEntry> build_default_video_entries(const std::vector<DefaultVideoName>& names);
// The manifest's names (a shipped "Default.mp4" in front), then, while a fetched manifest is
// cached, the folder's other videos flagged as removed.
std::vector<DefaultVideoName> list_default_video_names(const core::AppHandle& app,
                                                       const std::filesystem::path& launcher_data_dir);
// Marks every non-empty downloaded video "complete" in the state file; saves only on a change.
void sync_download_states_with_disk(const std::filesystem::path& launcher_data_dir);
std::vector<DefaultVideoEntry> list_default_videos(const core::AppHandle& app,
                                                   const std::filesystem::path& launcher_data_dir);
std::vector<DefaultVideoDownloadState> list_default_video_download_states(
    const core::AppHandle& app, const std::filesystem::path& launcher_data_dir);
// Sends "default-videos:progress"; a failed send is dropped.
void emit_default_video_progress(core::AppHandle& app, const DefaultVideoProgress& progress);

}  // namespace ruvo::media
