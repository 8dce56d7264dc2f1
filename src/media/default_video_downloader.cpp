#include "media/default_video_downloader.hpp"

#include "core/runtime.hpp"

namespace ruvo::media {

std::atomic<bool> DEFAULT_VIDEO_DOWNLOADER_STARTED{false};

void default_video_downloader(core::AppHandle&) {}

bool start_default_video_downloader(core::AppHandle& app) {
    if (DEFAULT_VIDEO_DOWNLOADER_STARTED.exchange(true)) return false;
    core::spawn_task([&app] { default_video_downloader(app); });
    return true;
}

}  // namespace ruvo::media
