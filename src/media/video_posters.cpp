/*
 * Finds and makes the poster pictures of videos. A poster's path is derived from its video's cache
 * key, so a non-empty file at that path is the only sign that the poster is done. Callers either
 * await the extraction and get the path back, or start a background job that answers with an
 * event. Both ways end in the same ffmpeg run, and a poster goes through allow_playback_file
 * before its path is given to the pages. The previews only look posters up and combine them with
 * the saved download states.
 */
#include "media/video_posters.hpp"

#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "core/paths.hpp"
#include "core/runtime_asio.hpp"
#include "core/text/utf8.hpp"
#include "media/backgrounds.hpp"
#include "media/default_videos.hpp"
#include "media/playback_cache.hpp"

namespace ruvo::media {

namespace fs = std::filesystem;

namespace {

std::string as_text(const fs::path& path) { return core::decode_utf8_lossy(path.native()); }

// An empty file counts as no poster, so it is made again. On failure file_size returns the largest
// possible number, which passes the > 0 test, so the error code has to be checked after it.
bool is_non_empty_file(const fs::path& file) {
    std::error_code ec;
    return fs::is_regular_file(file, ec) && fs::file_size(file, ec) > 0 && !ec;
}

std::optional<std::string> text_of(const std::optional<fs::path>& path) {
    if (!path) return std::nullopt;
    return as_text(*path);
}

// Asks for access before emitting, because a page may load the poster as soon as it hears the
// event. Both results are dropped: the poster stays on disk even if nobody could be told.
void announce_poster(const PlaybackContext& context, const fs::path& video, const fs::path& poster,
                     std::optional<std::string> filename) {
    static_cast<void>(allow_playback_file(context.app, context.launcher_data_dir, poster));
    const PosterReadyPayload payload{as_text(video), as_text(poster), std::move(filename)};
    static_cast<void>(context.app.emit("video-playback:poster-ready", json::write_record_compact(payload)));
}

}  // namespace

// The width is part of the name, so changing poster_width leads to new files instead of reusing
// posters of the old size. Key "ab12" gives "ab12_poster256.jpg".
std::optional<fs::path> video_poster_path(const fs::path& launcher_data_dir, const fs::path& video) {
    const auto key = playback_cache_key(video);
    if (!key) return std::nullopt;
    return playback_cache_dir(launcher_data_dir) / fmt::format("{}_poster{}.jpg", *key, poster_width);
}

std::optional<fs::path> find_existing_poster(const PlaybackContext& context, const fs::path& video) {
    auto poster = video_poster_path(context.launcher_data_dir, video);
    if (!poster || !is_non_empty_file(*poster)) return std::nullopt;
    static_cast<void>(allow_playback_file(context.app, context.launcher_data_dir, *poster));
    return poster;
}

// The paths are taken by value because the coroutine may outlive the caller's variables; tools is
// a reference and must live until the run ends.
boost::asio::awaitable<Result<void>> extract_video_poster(FfmpegTools& tools, fs::path video, fs::path poster) {
    const OutputRun run{.what = "ffmpeg poster", .limit = tools.limits().poster};
    auto extraction = run_ffmpeg_into(tools, poster, run, [video](const fs::path& temporary) {
        // With -ss before -i, ffmpeg seeks in the input instead of decoding and discarding frames.
        // The inner quotes keep the comma of min() from splitting the filter. A 1920x1080 video
        // becomes 256x144, while one 200 wide keeps its width. The explicit -f makes the format
        // independent of the temporary file's extension.
        return std::vector<std::string>{"-hide_banner", "-loglevel", "error", "-y", "-threads", "1", "-ss", "0.35",
                                        "-i", ffmpeg_file_argument(video), "-frames:v", "1", "-an", "-vf",
                                        fmt::format("scale='min({},iw)':-2", poster_width), "-q:v", "7", "-f",
                                        "mjpeg", ffmpeg_file_argument(temporary)};
    });
    co_return co_await std::move(extraction);
}

boost::asio::awaitable<std::optional<fs::path>> ensure_video_poster(PlaybackContext context, fs::path video) {
    auto poster = video_poster_path(context.launcher_data_dir, video);
    if (!poster) co_return std::nullopt;
    if (!is_non_empty_file(*poster)) {
        auto extraction = extract_video_poster(context.tools, video, *poster);
        if (!(co_await std::move(extraction))) co_return std::nullopt;
    }
    static_cast<void>(allow_playback_file(context.app, context.launcher_data_dir, *poster));
    co_return poster;
}

namespace {

boost::asio::awaitable<void> poster_job(PlaybackContext context, fs::path video, fs::path poster, HeldJobKey job,
                                        std::optional<std::string> filename) {
    auto extraction = extract_video_poster(context.tools, video, poster);
    const bool made = (co_await std::move(extraction)).has_value();
    // Reached after a failed extraction too, so a failure does not keep a later attempt out. It
    // comes before the event, so a page that reacts at once does not run into this job.
    job.finish();
    if (made) announce_poster(context, video, poster, std::move(filename));
}

}  // namespace

void make_video_poster(const PlaybackContext& context, const fs::path& video, std::optional<std::string> filename) {
    auto poster = video_poster_path(context.launcher_data_dir, video);
    if (!poster) return;
    // A poster that already exists is announced as well, so the caller can rely on the event
    // without checking first.
    if (is_non_empty_file(*poster)) {
        announce_poster(context, video, *poster, std::move(filename));
        return;
    }
    // The prefix keeps poster jobs apart from other kinds of job in the same set. When the key is
    // taken, this call ends silently and the running job's event carries that job's filename, not
    // this one.
    std::string key = "poster:" + as_text(*poster);
    if (!MEDIA_JOBS_IN_FLIGHT.try_start(key)) return;
    core::spawn_awaitable(poster_job(context, video, *poster, HeldJobKey(std::move(key)), std::move(filename)));
}

std::vector<DefaultVideoPreview> build_default_video_previews(const PlaybackContext& context,
                                                              const std::vector<DefaultVideoName>& names,
                                                              const DownloadStateFile& states) {
    std::vector<DefaultVideoPreview> previews;
    for (const auto& [filename, removed] : names) {
        DefaultVideoPreview preview{.filename = filename, .label = video_title_from_filename(filename)};
        preview.deleted = removed;
        const auto file = default_video_file_path(context.app, context.launcher_data_dir, filename);
        preview.is_complete = file.has_value();
        if (file) preview.poster = text_of(find_existing_poster(context, *file));
        const auto state = states.files.find(filename);
        // A video without a saved state counts as waiting. If it is also neither removed nor on
        // disk and still needs a download, it shows as downloading with 0 bytes and no total.
        const bool waiting = state == states.files.end() || state->second.status == DownloadStatus::pending ||
                             state->second.status == DownloadStatus::downloading;
        preview.downloading = !removed && !file && waiting &&
                              default_video_needs_download(context.app, context.launcher_data_dir, filename);
        if (preview.downloading && state != states.files.end()) {
            preview.bytes_downloaded = state->second.bytes_downloaded;
            preview.bytes_total = state->second.bytes_total;
        }
        previews.push_back(std::move(preview));
    }
    return previews;
}

boost::asio::awaitable<Result<std::optional<std::string>>> ensure_background_video_poster(PlaybackContext context,
                                                                                          std::string path) {
    const fs::path video(std::string(core::trim_white_space(path)));
    // Capturing by reference works because this coroutine's frame holds the captured variables and
    // stays suspended until the lambda is done.
    auto looking = core::await_blocking([&]() -> Result<std::optional<std::string>> {
        std::error_code ec;
        if (video.empty() || !fs::is_regular_file(video, ec) ||
            !core::path_is_within(video, backgrounds_dir(context.launcher_data_dir))) {
            return fail("Unknown background file.");
        }
        return text_of(find_existing_poster(context, video));
    });
    const auto existing = co_await std::move(looking);
    // Two levels are tested: an error is returned as it is, and so is a poster that was found.
    // Only a valid video without a poster goes on to ffmpeg.
    if (!existing || *existing) co_return existing;
    auto making = ensure_video_poster(context, video);
    co_return text_of(co_await std::move(making));
}

boost::asio::awaitable<Result<std::optional<std::string>>> ensure_default_video_poster(PlaybackContext context,
                                                                                       std::string filename) {
    const std::string name(core::trim_white_space(filename));
    // Separators are refused so that the name stays a single path component when the file is
    // looked up.
    if (name.empty() || name.find_first_of("/\\") != std::string::npos) co_return fail("Invalid video filename");
    auto finding =
        core::await_blocking([&] { return default_video_file_path(context.app, context.launcher_data_dir, name); });
    const auto file = co_await std::move(finding);
    if (!file) co_return std::optional<std::string>();
    if (auto existing = find_existing_poster(context, *file)) co_return as_text(*existing);
    auto making = ensure_video_poster(context, *file);
    if (auto made = co_await std::move(making)) co_return as_text(*made);
    // The awaited attempt failed, so one more is started in the background. The answer is empty
    // for now, and a later success arrives as the event with this name.
    make_video_poster(context, *file, name);
    co_return std::optional<std::string>();
}

std::vector<DefaultVideoPreview> list_default_video_previews(const PlaybackContext& context) {
    // Runs before the states are loaded, so that the previews are built from what it has written.
    sync_download_states_with_disk(context.launcher_data_dir);
    const auto names = list_default_video_names(context.app, context.launcher_data_dir);
    const auto states = load_download_states(default_videos_dir(context.launcher_data_dir));
    return build_default_video_previews(context, names, states);
}

}  // namespace ruvo::media
