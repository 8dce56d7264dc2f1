#pragma once
// The per-file download state of the default videos, kept in download-state.json.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/json.hpp"
#include "core/result.hpp"

namespace ruvo::media {

enum class DownloadStatus { pending, downloading, complete, failed };

constexpr auto json_variants(json::For<DownloadStatus>) {
    return json::variants<DownloadStatus>({{"pending", DownloadStatus::pending},
                                           {"downloading", DownloadStatus::downloading},
                                           {"complete", DownloadStatus::complete},
                                           {"failed", DownloadStatus::failed}});
}

std::string_view download_status_name(DownloadStatus status);

struct FileDownloadState {
    DownloadStatus status = DownloadStatus::pending;
    std::uint64_t bytes_downloaded = 0;
    std::optional<std::uint64_t> bytes_total;
    bool operator==(const FileDownloadState&) const = default;
};

constexpr auto json_fields(json::For<FileDownloadState>) {
    using json::field;
    return json::record<FileDownloadState>(
        "FileDownloadState", field("status", &FileDownloadState::status).or_value(DownloadStatus::pending),
        field("bytes_downloaded", &FileDownloadState::bytes_downloaded).or_value(std::uint64_t{0}),
        field("bytes_total", &FileDownloadState::bytes_total));
}

struct DownloadStateFile {
    std::uint32_t version = 0;
    std::map<std::string, FileDownloadState> files;  // by exact file name
    bool operator==(const DownloadStateFile&) const = default;
};

constexpr auto json_fields(json::For<DownloadStateFile>) {
    using json::field;
    return json::record<DownloadStateFile>("DownloadStateFile",
                                           field("version", &DownloadStateFile::version).or_value(std::uint32_t{0}),
                                           field("files", &DownloadStateFile::files).or_empty());
}

// <videos_dir>/download-state.json; a new empty state when missing, unreadable or invalid.
DownloadStateFile load_download_states(const std::filesystem::path& videos_dir);
// Pretty JSON, written whole over the file (never removed first).
Result<void> save_download_states(const std::filesystem::path& videos_dir, const DownloadStateFile& state);
// Load, set the name's entry, save, all under the files' lock; a failed save is dropped.
void update_download_state(const std::filesystem::path& videos_dir, std::string_view name,
                           const FileDownloadState& file_state);
// Every "failed" entry becomes "pending"; saved only when one changed.
void reset_failed_downloads(const std::filesystem::path& videos_dir);

}  // namespace ruvo::media
