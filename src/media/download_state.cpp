/*
 * Reads and writes download-state.json as a whole, with no copy kept in memory, so a change is a
 * load, an edit and a save. The three steps must share one hold of video_files_lock, or two
 * threads could overwrite each other's entries. save_download_states takes that lock again inside
 * the hold, so it has to be one that the same thread can take twice.
 */
#include "media/download_state.hpp"

#include <mutex>
#include <system_error>

#include "core/atomic_file.hpp"
#include "core/read_file.hpp"
#include "media/video_files_lock.hpp"

namespace ruvo::media {

namespace fs = std::filesystem;

std::string_view download_status_name(DownloadStatus status) {
    switch (status) {
        case DownloadStatus::pending: return "pending";
        case DownloadStatus::downloading: return "downloading";
        case DownloadStatus::complete: return "complete";
        case DownloadStatus::failed: return "failed";
    }
    // Reached for a value outside the four enumerators, such as a cast integer.
    return "pending";
}

DownloadStateFile load_download_states(const fs::path& videos_dir) {
    const fs::path file = videos_dir / "download-state.json";
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return {};
    const auto text = core::read_file_bytes(file);
    if (!text) return {};
    auto state = json::read_text<DownloadStateFile>(*text);
    if (!state) return {};
    return std::move(*state);
}

Result<void> save_download_states(const fs::path& videos_dir, const DownloadStateFile& state) {
    std::error_code ec;
    fs::create_directories(videos_dir, ec);
    if (ec) return os_error(ec.value());
    // Covers just the write; a state loaded earlier may be outdated unless the caller already
    // holds the lock.
    const std::lock_guard lock(video_files_lock());
    return core::write_file_atomic(videos_dir / "download-state.json", json::write_record_pretty(state));
}

void update_download_state(const fs::path& videos_dir, std::string_view name, const FileDownloadState& file_state) {
    const std::lock_guard lock(video_files_lock());
    auto state = load_download_states(videos_dir);
    // Replaces the whole entry, so a file_state without bytes_total drops a total stored before.
    state.files.insert_or_assign(std::string(name), file_state);
    static_cast<void>(save_download_states(videos_dir, state));
}

void reset_failed_downloads(const fs::path& videos_dir) {
    const std::lock_guard lock(video_files_lock());
    auto state = load_download_states(videos_dir);
    bool changed = false;
    for (auto& [name, entry] : state.files) {
        if (entry.status != DownloadStatus::failed) continue;
        // The byte counts stay: failed at 500 of 900 becomes pending at 500 of 900.
        entry.status = DownloadStatus::pending;
        changed = true;
    }
    if (changed) static_cast<void>(save_download_states(videos_dir, state));
}

}  // namespace ruvo::media
