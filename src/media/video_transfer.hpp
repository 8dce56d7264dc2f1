#pragma once
// One resumable transfer of a default video into its ".part" file: the resume request, the
// answer's status table, streaming with a stall limit and a rate cap, and the final rename.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/app_handle.hpp"
#include "core/http/message.hpp"
#include "core/result.hpp"

namespace ruvo::media {

// The downloader's limits; tests shorten them and bring their own clock.
struct DownloaderTuning {
    std::chrono::milliseconds stall{20'000};
    std::chrono::milliseconds pause_between_files{2'000};
    std::chrono::milliseconds retry_step{350};
    std::chrono::milliseconds progress_every{500};
    std::uint64_t rate_window_bytes = 1'500'000;
    std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
    std::function<void(std::chrono::milliseconds)> sleep;  // empty: the thread sleeps
};

// The full size from Content-Range's text after its last "/", else offset + Content-Length.
std::optional<std::uint64_t> total_size_from_response(const core::http::Response& response, std::uint64_t offset);

// Fetches `url` into <name>.part (resumed by Range and If-Range from the validator kept beside
// it), renames it to the video and records "complete". The error text on failure; the ".part"
// stays for the next run.
Result<std::uint64_t> download_video_file(core::AppHandle& app, const std::filesystem::path& launcher_data_dir,
                                          std::string_view name, const std::string& url,
                                          const DownloaderTuning& tuning, std::stop_token stop = {});

}  // namespace ruvo::media
