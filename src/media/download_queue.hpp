#pragma once
// Which default videos are still to be fetched, and in which order.

#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/app_handle.hpp"

namespace ruvo::media {

// The one-shot request that moves one video to the head of the next queue.
struct DefaultVideoPriority {
    std::mutex lock;
    std::optional<std::string> name;
};

extern DefaultVideoPriority DEFAULT_VIDEO_PRIORITY;

// Replaces any earlier request.
void request_video_priority(std::string name);

// The videos to fetch, first one first: the priority request (taken out of the slot), then the
// chosen background (else the first "default" video), then the others in display order. Names
// whose state is "failed", or that failed in this run (`failed_in_run`, kept for a run whose
// state cannot be saved), are left out. `take_priority` false looks at the request but leaves it
// for the next call.
std::vector<std::string> build_download_queue(const core::AppHandle& app,
                                              const std::filesystem::path& launcher_data_dir,
                                              const std::optional<std::string>& chosen_background,
                                              const std::set<std::string>& failed_in_run = {},
                                              bool take_priority = true);

}  // namespace ruvo::media
