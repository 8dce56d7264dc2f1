#pragma once
// The task that keeps the default background videos downloaded. At most one runs at a time; a
// run ends when nothing is left to fetch, and a later start runs again.

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/app_handle.hpp"
#include "media/video_transfer.hpp"

namespace ruvo::media {

// What the downloader asks of the settings, afresh for every use: media does not link them.
struct DownloaderInputs {
    std::function<std::filesystem::path()> launcher_data_dir;
    std::function<std::optional<std::string>()> chosen_background;
    DownloaderTuning tuning;
};

// True while a downloader task exists.
extern std::atomic<bool> DEFAULT_VIDEO_DOWNLOADER_RUNNING;

// One run: reconcile, reset failures, fetch the queue until it is empty.
void default_video_downloader(core::AppHandle& app, const DownloaderInputs& inputs, std::stop_token stop = {});

// Starts a run unless one is going; tells whether this call started it. `app` must outlive it.
bool start_default_video_downloader(core::AppHandle& app, DownloaderInputs inputs);

// Asks a running run to end soon (its transfer cancelled, its pauses cut short), for the exit
// before the runtime stops; the run's handle of the application must not outlive it.
void stop_default_video_downloader();

// Why the latest run could not fetch the video list (its last attempt's error); empty when the
// list was fetched or no run has tried yet. Without it a page waits for a list that never comes.
std::string default_video_list_failure();

// Puts an acceptable, missing, not withdrawn video at the head of the next queue and makes sure
// a run is going. An empty name after a failed list fetch starts a run that fetches it again;
// other names change nothing.
void prioritize_default_video_download(core::AppHandle& app, const DownloaderInputs& inputs,
                                       std::string_view filename);

}  // namespace ruvo::media
