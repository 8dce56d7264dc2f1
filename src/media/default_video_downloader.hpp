#pragma once
// The task that keeps the default background videos downloaded, and the process-wide flag
// that lets it start once.

#include <atomic>

#include "core/app_handle.hpp"

namespace ruvo::media {

// False until the downloader was started in this process.
extern std::atomic<bool> DEFAULT_VIDEO_DOWNLOADER_STARTED;

// The downloader's body. The video manifest and its download service are not built yet, so it
// has no list of videos to fetch: it downloads nothing, reports no progress and ends at once,
// and every default video stays as it is on disk.
void default_video_downloader(core::AppHandle& app);

// Swaps the started flag to true; only the call that swapped it from false starts the
// downloader as a task on the runtime. Tells whether this call started it. `app` must outlive
// the task.
bool start_default_video_downloader(core::AppHandle& app);

}  // namespace ruvo::media
