/*
 * Works out which default videos to show and how far each is downloaded, from the manifest, the
 * withdrawn list, the bundled videos and the files on disk. list_default_video_names decides the
 * names and their order; the entry list adds titles to them and the state list adds progress.
 * Before states are reported, sync_download_states_with_disk corrects the stored ones from the
 * files present, under the lock for video files. Listed and withdrawn names are compared without
 * regard to ASCII case.
 */
#include "media/default_video_entries.hpp"

#include <algorithm>
#include <mutex>
#include <system_error>

#include "core/names.hpp"
#include "core/text/utf8.hpp"
#include "media/default_videos.hpp"
#include "media/video_files_lock.hpp"
#include "media/video_manifest.hpp"

namespace ruvo::media {

namespace fs = std::filesystem;

namespace {

// Folds ASCII letters alone: "Clip.MP4" matches "clip.mp4", while accented letters must agree
// exactly.
bool holds_ignoring_ascii_case(const std::vector<std::string>& names, std::string_view name) {
    const std::string wanted = core::to_lower_ascii(name);
    return std::ranges::any_of(names, [&](const std::string& held) { return core::to_lower_ascii(held) == wanted; });
}

// The folder's non-empty videos that neither the listed names nor the withdrawn list hold.
std::vector<std::string> unlisted_folder_videos(const fs::path& folder, const std::vector<std::string>& listed,
                                                const std::vector<std::string>& withdrawn) {
    std::vector<std::string> extra;
    for (auto& name : listed_file_names(folder)) {
        if (name.ends_with(".part") || name.ends_with(".tmp")) continue;
        // An empty file counts as no video.
        if (!is_default_video_name(name) || !non_empty_file_size(folder / name)) continue;
        if (holds_ignoring_ascii_case(listed, name) || holds_ignoring_ascii_case(withdrawn, name)) continue;
        extra.push_back(std::move(name));
    }
    sort_video_names(extra);
    const auto same = [](const std::string& a, const std::string& b) {
        return core::to_lower_ascii(a) == core::to_lower_ascii(b);
    };
    // std::unique drops neighbours only, so this relies on the sort above putting names that
    // differ just in case side by side. The first of them stays.
    extra.erase(std::unique(extra.begin(), extra.end(), same), extra.end());
    return extra;
}

std::uint64_t playable_size(const core::AppHandle& app, const fs::path& launcher_data_dir, std::string_view name) {
    const auto file = default_video_file_path(app, launcher_data_dir, name);
    if (!file) return 0;
    std::error_code ec;
    const auto size = fs::file_size(*file, ec);
    // On an error file_size returns the largest possible number, which must not reach the page as
    // a size.
    return ec ? 0 : size;
}

}  // namespace

std::string video_title_from_filename(std::string_view name) {
    const auto dot = name.rfind('.');
    // Cuts at the last dot only: "Blue_Sky.v2.mp4" becomes "Blue Sky.v2". A name whose only dot
    // comes first, such as ".mp4", is kept whole.
    std::string title(dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot));
    if (title.empty()) title = name;
    std::ranges::replace(title, '_', ' ');
    return title;
}

std::vector<DefaultVideoEntry> build_default_video_entries(const std::vector<DefaultVideoName>& names) {
    std::vector<DefaultVideoEntry> entries;
    entries.reserve(names.size());
    for (const auto& [name, flagged] : names) {
        // The flag marks a video that is still in the folder though the current list no longer
        // names it.
        entries.push_back({.filename = name, .label = video_title_from_filename(name), .deleted = flagged});
    }
    return entries;
}

std::vector<DefaultVideoName> list_default_video_names(const core::AppHandle& app, const fs::path& launcher_data_dir) {
    const fs::path folder = default_videos_dir(launcher_data_dir);
    const auto withdrawn = load_deleted_videos(folder).videos;
    std::error_code ec;
    const bool fetched_manifest = fs::is_regular_file(folder / "manifest-cache.json", ec);
    auto manifest = load_video_manifest(folder, resource_videos_dir(app));
    // The bundled default video goes to the front when the manifest does not name it, unless it
    // has been withdrawn.
    if (find_resource_video(app, "Default.mp4") && !holds_ignoring_ascii_case(manifest.videos, "Default.mp4") &&
        !holds_ignoring_ascii_case(withdrawn, "Default.mp4")) {
        manifest.videos.insert(manifest.videos.begin(), "Default.mp4");
    }
    std::vector<std::string> listed;
    for (auto& name : manifest.videos) {
        if (is_default_video_name(name) && !holds_ignoring_ascii_case(withdrawn, name)) listed.push_back(std::move(name));
    }
    std::vector<DefaultVideoName> names;
    for (const auto& name : listed) names.emplace_back(name, false);
    // Without a fetched manifest a file missing from the list proves little, so nothing is
    // flagged. With one that lists a.mp4, b.mp4 withdrawn, and a, b and c in the folder, the
    // result is a.mp4 unflagged, then c.mp4 flagged.
    if (fetched_manifest) {
        for (auto& name : unlisted_folder_videos(folder, listed, withdrawn)) names.emplace_back(std::move(name), true);
    }
    return names;
}

void sync_download_states_with_disk(const fs::path& launcher_data_dir) {
    const fs::path folder = default_videos_dir(launcher_data_dir);
    // Held from loading to saving, so another holder of this lock cannot change the states in
    // between and have its change overwritten.
    const std::lock_guard lock(video_files_lock());
    auto state = load_download_states(folder);
    bool changed = false;
    const auto mark_complete = [&](FileDownloadState& entry, std::uint64_t size) {
        // A complete entry keeps its stored sizes, even if the file has a different size now.
        if (entry.status == DownloadStatus::complete) return;
        entry = {.status = DownloadStatus::complete, .bytes_downloaded = size, .bytes_total = size};
        changed = true;
    };
    for (auto& [name, entry] : state.files) {
        // The names come from a stored file, so they are checked before being joined to the folder
        // path.
        if (!core::is_safe_file_name(name)) continue;
        if (const auto size = non_empty_file_size(folder / name)) mark_complete(entry, *size);
    }
    // The first pass covers names that already have a state; this one finds videos on disk that
    // have none.
    for (const auto& name : listed_file_names(folder)) {
        if (!is_default_video_name(name)) continue;
        const auto size = non_empty_file_size(folder / name);
        if (!size) continue;
        // Leaves an existing entry as it is and otherwise adds one with default values, which is
        // completed just below.
        auto [entry, added] = state.files.try_emplace(name);
        changed = changed || added;
        mark_complete(entry->second, *size);
    }
    // Saved only after a change, so repeated calls do not keep rewriting the file. A failed save
    // is ignored, since the next call finds the same differences again.
    if (changed) static_cast<void>(save_download_states(folder, state));
}

std::vector<DefaultVideoEntry> list_default_videos(const core::AppHandle& app, const fs::path& launcher_data_dir) {
    return build_default_video_entries(list_default_video_names(app, launcher_data_dir));
}

std::vector<DefaultVideoDownloadState> list_default_video_download_states(const core::AppHandle& app,
                                                                          const fs::path& launcher_data_dir) {
    // Must come before the states are loaded, or a finished file could still be reported with its
    // old progress.
    sync_download_states_with_disk(launcher_data_dir);
    const auto names = list_default_video_names(app, launcher_data_dir);
    const auto state = load_download_states(default_videos_dir(launcher_data_dir));
    std::vector<DefaultVideoDownloadState> states;
    states.reserve(names.size());
    for (const auto& [name, flagged] : names) {
        DefaultVideoDownloadState entry{.filename = name};
        // A flagged video was found in the folder, so there is nothing to fetch for it.
        entry.is_remote = !flagged && default_video_needs_download(app, launcher_data_dir, name);
        if (entry.is_remote && !default_video_available(app, launcher_data_dir, name)) {
            // Without a stored state the entry keeps the default values of its type.
            if (const auto stored = state.files.find(name); stored != state.files.end()) {
                entry.status = stored->second.status;
                entry.bytes_downloaded = stored->second.bytes_downloaded;
                entry.bytes_total = stored->second.bytes_total;
            }
        } else {
            // Nothing is left to fetch, so both byte counts are the file's size and progress reads
            // as full. The size is 0 when no playable file can be found or measured.
            const auto size = playable_size(app, launcher_data_dir, name);
            entry.status = DownloadStatus::complete;
            entry.bytes_downloaded = size;
            entry.bytes_total = size;
        }
        states.push_back(std::move(entry));
    }
    return states;
}

void emit_default_video_progress(core::AppHandle& app, const DefaultVideoProgress& progress) {
    // An event that cannot be sent is let go; the states can still be asked for by command.
    static_cast<void>(app.emit("default-videos:progress", json::write_record_compact(progress)));
}

}  // namespace ruvo::media
