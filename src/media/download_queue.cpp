/*
 * Builds the ordered list of videos to fetch from what the state file, the video list and the disk
 * say at that moment. The order is made by successive moves to the front, weakest wish first: the
 * background goes there, then the priority request overtakes it. That request waits in a single
 * slot shared between threads and guarded by its own mutex.
 */
#include "media/download_queue.hpp"

#include <algorithm>

#include "media/default_video_entries.hpp"
#include "media/default_videos.hpp"
#include "media/download_state.hpp"
#include "media/video_manifest.hpp"

namespace ruvo::media {

DefaultVideoPriority DEFAULT_VIDEO_PRIORITY;

namespace {

void move_to_front(std::vector<std::string>& names, std::vector<std::string>::iterator it) {
    // The iterator must point at an element, since stepping past the end is undefined. For a, b,
    // c, d with c chosen the result is c, a, b, d.
    std::rotate(names.begin(), it, std::next(it));
}

}  // namespace

void request_video_priority(std::string name) {
    const std::lock_guard lock(DEFAULT_VIDEO_PRIORITY.lock);
    DEFAULT_VIDEO_PRIORITY.name = std::move(name);
}

std::vector<std::string> build_download_queue(const core::AppHandle& app, const std::filesystem::path& launcher_data_dir,
                                              const std::optional<std::string>& chosen_background,
                                              const std::set<std::string>& failed_in_run, bool take_priority) {
    sync_download_states_with_disk(launcher_data_dir);
    const auto state = load_download_states(default_videos_dir(launcher_data_dir));
    const auto failed = [&](const std::string& name) {
        if (failed_in_run.contains(name)) return true;
        const auto entry = state.files.find(name);
        return entry != state.files.end() && entry->second.status == DownloadStatus::failed;
    };

    std::vector<std::string> queue;
    for (auto& [name, flagged] : list_default_video_names(app, launcher_data_dir)) {
        if (!flagged && !failed(name) && default_video_needs_download(app, launcher_data_dir, name)) {
            queue.push_back(std::move(name));
        }
    }

    auto preferred = queue.end();
    if (chosen_background) preferred = std::ranges::find(queue, *chosen_background);
    // Also reached when the chosen background is not in the queue, for instance because it is
    // already on disk.
    if (preferred == queue.end()) preferred = std::ranges::find_if(queue, is_placeholder_video_name);
    if (preferred != queue.end()) move_to_front(queue, preferred);

    const std::lock_guard lock(DEFAULT_VIDEO_PRIORITY.lock);
    // Taking empties the slot even if the name turns out to need no download. The lock lasts until
    // the return, so request_video_priority waits during the look-ups below.
    const auto requested = take_priority ? std::exchange(DEFAULT_VIDEO_PRIORITY.name, std::nullopt)
                                         : DEFAULT_VIDEO_PRIORITY.name;
    if (!requested) return queue;
    // With a, b, c queued, background b and request c, the order goes from b, a, c to c, b, a.
    if (const auto it = std::ranges::find(queue, *requested); it != queue.end()) {
        move_to_front(queue, it);
    } else if (!failed(*requested) && default_video_needs_download(app, launcher_data_dir, *requested)) {
        queue.insert(queue.begin(), *requested);
    }
    return queue;
}

}  // namespace ruvo::media
