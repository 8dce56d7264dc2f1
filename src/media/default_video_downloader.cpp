#include "media/default_video_downloader.hpp"

#include "core/runtime.hpp"
#include "core/text/utf8.hpp"
#include "media/default_videos.hpp"
#include "media/download_queue.hpp"
#include "media/video_manifest.hpp"

namespace ruvo::media {

std::atomic<bool> DEFAULT_VIDEO_DOWNLOADER_RUNNING{false};

void default_video_downloader(core::AppHandle&, const DownloaderInputs&) {}

bool start_default_video_downloader(core::AppHandle& app, DownloaderInputs inputs) {
    if (DEFAULT_VIDEO_DOWNLOADER_RUNNING.exchange(true)) return false;
    const bool spawned = core::spawn_task([&app, inputs] {
        default_video_downloader(app, inputs);
        DEFAULT_VIDEO_DOWNLOADER_RUNNING = false;
        // A request that came after the last queue was built but before the flag fell.
        bool pending = false;
        {
            const std::lock_guard lock(DEFAULT_VIDEO_PRIORITY.lock);
            pending = DEFAULT_VIDEO_PRIORITY.name.has_value();
        }
        if (pending) start_default_video_downloader(app, inputs);
    });
    if (!spawned) DEFAULT_VIDEO_DOWNLOADER_RUNNING = false;
    return spawned;
}

void prioritize_default_video_download(core::AppHandle& app, const DownloaderInputs& inputs,
                                       std::string_view filename) {
    const std::string name(core::trim_white_space(filename));
    const auto data = inputs.launcher_data_dir();
    if (name.empty() || is_video_deleted(default_videos_dir(data), name) || !is_default_video_name(name) ||
        default_video_available(app, data, name)) {
        return;
    }
    request_video_priority(name);
    start_default_video_downloader(app, inputs);
}

}  // namespace ruvo::media
