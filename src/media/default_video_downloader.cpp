/*
 * Runs a pass that refreshes the manifest and the withdrawn list, then downloads missing videos
 * one at a time. start_default_video_downloader claims the running flag, makes a fresh stop source
 * and spawns the task, which lowers the flag when the pass ends. A priority request is stored
 * before a start is tried, so either the going run or a new one finds it. The stop token travels
 * from the start down to the pauses and transfers, and the manifest's failure text is kept under a
 * lock of its own for pages to ask for.
 */
#include "media/default_video_downloader.hpp"

#include <condition_variable>
#include <mutex>
#include <set>
#include <stop_token>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "core/http/clients.hpp"
#include "core/http/status.hpp"
#include "core/json/json.hpp"
#include "core/runtime.hpp"
#include "core/text/percent.hpp"
#include "media/default_video_entries.hpp"
#include "media/download_state.hpp"
#include "core/text/utf8.hpp"
#include "media/default_videos.hpp"
#include "media/download_queue.hpp"
#include "media/video_manifest.hpp"

namespace ruvo::media {

// Raised by a start, lowered by its task or by a failed spawn. Calling default_video_downloader
// directly does not touch it.
std::atomic<bool> DEFAULT_VIDEO_DOWNLOADER_RUNNING{false};

namespace {

namespace fs = std::filesystem;

// Guards the replacing of the source by a start against a stop from another thread.
std::mutex run_stop_lock;
std::stop_source run_stop;  // of the latest run

std::mutex list_failure_lock;
std::string list_failure;  // of the latest run's manifest refresh

void set_list_failure(std::string text) {
    const std::lock_guard lock(list_failure_lock);
    list_failure = std::move(text);
}

void pause(const DownloaderTuning& tuning, std::chrono::milliseconds duration, std::stop_token stop) {
    // A supplied sleep replaces the wait altogether, and the stop token is not watched while it
    // runs.
    if (tuning.sleep) {
        tuning.sleep(duration);
        return;
    }
    // Nobody else knows this lock or condition and the predicate stays false, so the wait ends by
    // time or by the stop token.
    std::mutex lock;
    std::condition_variable_any woken;
    std::unique_lock held(lock);
    woken.wait_for(held, stop, duration, [] { return false; });
}

// A GET on a thread of its own that holds nothing of the application: a stop then need not wait
// for a name look-up, which the client cannot cancel.
Result<core::http::Response> get_unless_stopped(std::string url, std::stop_token stop) {
    struct Shared {
        std::mutex lock;
        std::condition_variable_any done;
        std::optional<Result<core::http::Response>> answer;
    };
    // Owned by both sides: after a stop this function returns while the detached thread may still
    // be running, and the thread needs the lock and the answer's place until it ends.
    auto shared = std::make_shared<Shared>();
    // The transfer has its own token, triggered below when the wait ends by a stop without an
    // answer.
    std::stop_source cancel;
    try {
        std::thread([shared, url = std::move(url), token = cancel.get_token()] {
            core::http::TransferOptions options;
            options.cancel = token;
            auto answer = core::http::shared_http_client().send({.url = url}, options);
            const std::lock_guard lock(shared->lock);
            shared->answer = std::move(answer);
            shared->done.notify_all();
        }).detach();
    } catch (const std::system_error& error) {
        // The thread constructor throws when the system cannot start a thread. As a plain failure
        // it counts as one attempt, which refresh_list may repeat.
        return fail(error.what());
    }
    std::unique_lock held(shared->lock);
    // The wait returns the predicate's last value, so an answer that is there when the stop comes
    // is still used.
    if (!shared->done.wait(held, stop, [&] { return shared->answer.has_value(); })) {
        cancel.request_stop();
        return fail("The downloader was stopped.");
    }
    return std::move(*shared->answer);
}

// One fetch of the manifest or the withdrawn list, stored when it is valid.
Result<void> refresh_list_once(const fs::path& videos_dir, const std::string& url, std::string_view what,
                               std::string_view cache_name, bool needs_videos, std::stop_token stop) {
    auto response = get_unless_stopped(url, stop);
    if (!response) return fail(fmt::format("{} request failed: {}", what, response.error()));
    if (!response->is_success()) {
        return fail(fmt::format("{} HTTP {} for {}", what, core::http::status_text(response->status), url));
    }
    // The withdrawn list has the same form as the manifest, so one type reads both.
    auto list = json::read_text<VideoManifest>(response->body);
    if (!list) {
        return fail(fmt::format("Invalid {} JSON: {}", what == "Manifest" ? "manifest" : "delete list", list.error()));
    }
    const auto normalized = normalize_video_manifest(std::move(*list));
    // Checked before saving, so an empty manifest cannot replace a good cached one. An empty
    // withdrawn list is normal and passes.
    if (needs_videos && normalized.videos.empty()) return fail("Manifest contains no videos");
    return save_video_manifest_file(videos_dir, cache_name, normalized);
}

// The last attempt's failure when all three failed.
Result<void> refresh_list(const fs::path& videos_dir, const std::string& url, std::string_view what,
                          std::string_view cache_name, bool needs_videos, const DownloaderTuning& tuning,
                          std::stop_token stop) {
    // Returned as it stands when the stop came before the first attempt.
    Result<void> outcome = fail("The downloader was stopped.");
    for (int attempt = 1; attempt <= 3 && !stop.stop_requested(); ++attempt) {
        // The wait grows with the attempts: with a retry_step of 1 second, none before the first,
        // 1 second before the second and 2 before the third.
        if (attempt > 1) pause(tuning, tuning.retry_step * (attempt - 1), stop);
        outcome = refresh_list_once(videos_dir, url, what, cache_name, needs_videos, stop);
        if (outcome) return outcome;
    }
    return outcome;
}

void fetch_one(core::AppHandle& app, const fs::path& data, std::string_view name, const std::string& base,
               const DownloaderTuning& tuning, std::set<std::string>& failed_in_run, std::stop_token stop) {
    const fs::path videos_dir = default_videos_dir(data);
    // Comes before the look for a local copy, so a withdrawn video already on disk is removed
    // instead of being taken as done.
    if (is_video_deleted(videos_dir, name)) {
        remove_default_video(app, data, name);
        return;
    }
    if (complete_local_video(data, name) || find_resource_video(app, name)) return;
    const std::string url = base + "/" + core::percent_encode(name);
    const auto fetched = download_video_file(app, data, name, url, tuning, stop);
    // A transfer cut off by a stop says nothing about the video, so it is not recorded as failed.
    if (fetched || stop.stop_requested()) return;
    std::error_code ec;
    // Failed downloads report the bytes kept in the partial file; without such a file that is 0.
    auto kept = std::filesystem::file_size(partial_video_path(data, name), ec);
    if (ec) kept = 0;
    failed_in_run.insert(std::string(name));
    update_download_state(videos_dir, name, {DownloadStatus::failed, kept, std::nullopt});
    // Sent after the state is stored, so a page that reads the states on hearing it can find the
    // failure.
    emit_default_video_progress(app, {std::string(name), DownloadStatus::failed, kept, std::nullopt});
    fmt::print(stderr, "[default-videos] download failed for {}: {}\n", name, fetched.error());
}

}  // namespace

void default_video_downloader(core::AppHandle& app, const DownloaderInputs& inputs, std::stop_token stop) {
    const auto& tuning = inputs.tuning;
    fs::path data = inputs.launcher_data_dir();
    // Both steps come before the queue is built: files already on disk are marked complete, and
    // failures of earlier runs get another try.
    sync_download_states_with_disk(data);
    reset_failed_downloads(default_videos_dir(data));
    const auto manifest =
        refresh_list(default_videos_dir(data), video_manifest_url(), "Manifest", "manifest-cache.json", true, tuning, stop);
    // A stopped run leaves the previous text alone, since being stopped is no failure of the list.
    if (!stop.stop_requested()) set_list_failure(manifest ? "" : manifest.error());
    const bool manifest_ok = manifest.has_value();
    const bool delete_list_ok = refresh_list(default_videos_dir(data), video_delete_list_url(), "Delete list",
                                             "delete-cache.json", false, tuning, stop)
                                    .has_value();
    // Runs after the fetch, so newly withdrawn videos are dealt with before anything is queued.
    const bool removed = apply_deleted_videos(app, data);
    // One success is enough: if the manifest fails but the withdrawn list arrives, the page hears
    // of an update and not of a failure.
    if (manifest_ok || delete_list_ok || removed) static_cast<void>(app.emit("default-videos:manifest-updated", "null"));
    // The page reads the list again and learns why it is missing.
    else if (!manifest_ok && !stop.stop_requested()) static_cast<void>(app.emit("default-videos:manifest-failed", "null"));
    // Read once, so the whole run downloads from the same base.
    const std::string base = manifest_remote_base(load_video_manifest(default_videos_dir(data), resource_videos_dir(app)));

    // Failures are kept here too: a state file that cannot be saved must not bring a failed
    // video back into this run's queue.
    std::set<std::string> failed_in_run;
    auto queue = build_download_queue(app, data, inputs.chosen_background(), failed_in_run);
    while (!queue.empty() && !stop.stop_requested()) {
        // Just the front is fetched, because the queue is built anew after each file and so
        // follows the latest choice and requests.
        fetch_one(app, data, queue.front(), base, tuning, failed_in_run, stop);
        // The setting may have changed during the download.
        data = inputs.launcher_data_dir();
        // Only a look: a priority request must survive until the queue after the pause.
        if (build_download_queue(app, data, inputs.chosen_background(), failed_in_run, false).empty()) break;
        pause(tuning, tuning.pause_between_files, stop);
        // Building a queue can use up the priority request, which a stopped run must leave alone.
        if (stop.stop_requested()) break;
        queue = build_download_queue(app, data, inputs.chosen_background(), failed_in_run);
    }
}

bool start_default_video_downloader(core::AppHandle& app, DownloaderInputs inputs) {
    // Reads and raises the flag in one step, so of two starts at the same moment one is turned
    // away.
    if (DEFAULT_VIDEO_DOWNLOADER_RUNNING.exchange(true)) return false;
    std::stop_token stop;
    {
        const std::lock_guard lock(run_stop_lock);
        // A source that was stopped stays stopped, so each run needs a new one. The task keeps the
        // token of its own run.
        run_stop = std::stop_source();
        stop = run_stop.get_token();
    }
    const bool spawned = core::spawn_task([&app, inputs, stop] {
        default_video_downloader(app, inputs, stop);
        // Must come before the look at the request. The other way round, a request arriving
        // between the two would be refused a start and then wait with no run to serve it.
        DEFAULT_VIDEO_DOWNLOADER_RUNNING = false;
        // A request that came after the last queue was built but before the flag fell.
        bool pending = false;
        {
            const std::lock_guard lock(DEFAULT_VIDEO_PRIORITY.lock);
            pending = DEFAULT_VIDEO_PRIORITY.name.has_value();
        }
        // If another caller has started a run meanwhile, this start returns false and changes
        // nothing.
        if (pending && !stop.stop_requested()) start_default_video_downloader(app, inputs);
    });
    // Gives the claim back; otherwise every later start would be refused.
    if (!spawned) DEFAULT_VIDEO_DOWNLOADER_RUNNING = false;
    return spawned;
}

void stop_default_video_downloader() {
    const std::lock_guard lock(run_stop_lock);
    // Only asks: the flag stays up until the task has ended. Without a run this has no effect on
    // later ones, as each gets its own source.
    run_stop.request_stop();
}

std::string default_video_list_failure() {
    const std::lock_guard lock(list_failure_lock);
    return list_failure;
}

void prioritize_default_video_download(core::AppHandle& app, const DownloaderInputs& inputs,
                                       std::string_view filename) {
    const std::string name(core::trim_white_space(filename));
    if (name.empty() && !default_video_list_failure().empty()) {
        start_default_video_downloader(app, inputs);
        return;
    }
    const auto data = inputs.launcher_data_dir();
    if (name.empty() || is_video_deleted(default_videos_dir(data), name) || !is_default_video_name(name) ||
        default_video_available(app, data, name)) {
        return;
    }
    // Stored before the start, whose answer does not matter: a run already going finds the request
    // in its next queue or in the check after its end.
    request_video_priority(name);
    start_default_video_downloader(app, inputs);
}

}  // namespace ruvo::media
