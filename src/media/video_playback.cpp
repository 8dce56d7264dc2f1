/*
 * Decides what is played for a video: an existing proxy, the video itself, or nothing yet while a
 * proxy is made. resolve_playback_video_src checks a path given as text and passes it to
 * resolve_playback_video, which looks for a proxy, then probes the video, and last starts
 * transcode_video_proxy in the background. That job announces a finished proxy with an event, so
 * the pending answer returns at once. The cache key ties proxies to one version of the video, and
 * MEDIA_JOBS_IN_FLIGHT keeps one proxy from being made twice at once.
 */
#include "media/video_playback.hpp"

#include <array>
#include <charconv>
#include <iostream>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "core/paths.hpp"
#include "core/runtime_asio.hpp"
#include "core/text/utf8.hpp"
#include "media/backgrounds.hpp"
#include "media/default_videos.hpp"
#include "media/playback_cache.hpp"
#include "media/video_posters.hpp"

namespace ruvo::media {

namespace fs = std::filesystem;

namespace {

std::string path_as_text(const fs::path& path) { return core::decode_utf8_lossy(path.native()); }

// On failure file_size returns a huge value rather than zero, so the error code has to be tested
// after it.
bool is_non_empty_regular_file(const fs::path& file) {
    std::error_code ec;
    return fs::is_regular_file(file, ec) && fs::file_size(file, ec) > 0 && !ec;
}

// The part must be a plain decimal number from end to end; an empty part, a sign left after one
// "+", or a value above 4294967295 gives none.
std::optional<std::uint32_t> parse_dimension(std::string_view part) {
    if (part.starts_with('+')) part.remove_prefix(1);
    if (part.empty()) return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (ec != std::errc() || end != part.data() + part.size()) return std::nullopt;
    return value;
}

PlaybackVideoSource pending_answer(std::optional<std::string> poster) {
    return {.src = "", .is_proxy = false, .proxy_pending = true, .poster = std::move(poster), .is_hls = false};
}

// The job outlives the call that spawned it, so the paths and the key are taken by value. The
// copied context still refers to the app and the tools, which must live until the job ends.
boost::asio::awaitable<void> transcode_video_proxy(PlaybackContext context, fs::path source, fs::path proxy,
                                                   HeldJobKey job) {
    auto transcode = run_proxy_transcode(context.tools, source, proxy);
    auto made = co_await std::move(transcode);
    // Given up right after the run, before the poster work, so that a later request can start a
    // new attempt after a failure.
    job.finish();
    if (!made) {
        std::cerr << fmt::format("[VideoPlayback] Proxy failed for {}: {}\n", path_as_text(source), made.error());
        co_return;
    }
    static_cast<void>(allow_playback_file(context.app, context.launcher_data_dir, proxy));
    const ProxyReadyPayload payload{path_as_text(source), path_as_text(proxy)};
    static_cast<void>(context.app.emit("video-playback:proxy-ready", json::write_record_compact(payload)));
    std::cout << fmt::format("[VideoPlayback] Proxy ready: {} → {} (max {}px)\n", path_as_text(source),
                             path_as_text(proxy), proxy_width)
              << std::flush;
    auto poster = ensure_video_poster(context, source);
    static_cast<void>(co_await std::move(poster));
}

std::optional<fs::path> existing_proxy(const fs::path& launcher_data_dir, const std::string& key) {
    // Wider copies are preferred. New proxies are named with proxy_width, so its value has to be
    // in this list, or a finished proxy would not be found and later requests would transcode
    // again.
    for (const std::uint32_t width : std::array<std::uint32_t, 3>{1280, 960, 720}) {
        const fs::path candidate = playback_cache_dir(launcher_data_dir) / fmt::format("{}_{}.mp4", key, width);
        if (is_non_empty_regular_file(candidate)) return candidate;
    }
    return std::nullopt;
}

bool fits_direct_play(FfmpegTools& tools, const fs::path& video) {
    // An unknown size counts as not fitting, so without ffprobe the video goes to a proxy.
    const auto size = probe_video_size(tools, video);
    if (!size) return false;
    std::error_code ec;
    const auto bytes = fs::file_size(video, ec);
    if (ec) return false;
    // The longer side decides, so 1080 x 1920 is judged by 1920 just as 1920 x 1080 is.
    return std::max(size->first, size->second) <= direct_play_max_side && bytes <= direct_play_max_bytes;
}

}  // namespace

bool is_supported_video_file(const fs::path& file) {
    const std::string extension = file.extension().native();
    if (extension.size() < 2 || !core::is_valid_utf8(extension)) return false;
    const std::string lower = core::to_lower_ascii(std::string_view(extension).substr(1));
    return lower == "mp4" || lower == "mov" || lower == "mkv" || lower == "m4v" || lower == "webm";
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_probed_size(std::string_view output) {
    const std::string text = core::decode_utf8_lossy(output);
    const std::string_view trimmed = core::trim_white_space(text);
    const auto x = trimmed.find('x');
    if (x == std::string_view::npos || trimmed.find('x', x + 1) != std::string_view::npos) return std::nullopt;
    const auto width = parse_dimension(trimmed.substr(0, x));
    const auto height = parse_dimension(trimmed.substr(x + 1));
    if (!width || !height) return std::nullopt;
    return std::pair{*width, *height};
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> probe_video_size(FfmpegTools& tools, const fs::path& video) {
    auto ready = tools.ready();
    if (!ready || !ready->ffprobe) return std::nullopt;
    std::error_code ec;
    if (!fs::is_regular_file(*ready->ffprobe, ec)) return std::nullopt;
    ready->time_limit = tools.limits().probe;
    // Asks for the first video stream only, as bare values joined by "x", which gives the form
    // "1920x1080" that parse_probed_size reads.
    const auto run = desktop::run_tool(*ready, *ready->ffprobe,
                                       {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height",
                                        "-of", "csv=p=0:s=x", ffmpeg_file_argument(video)});
    if (run.end != desktop::ToolRun::End::finished) return std::nullopt;
    return parse_probed_size(run.out);
}

boost::asio::awaitable<Result<void>> run_proxy_transcode(FfmpegTools& tools, fs::path source, fs::path proxy) {
    const OutputRun run{.what = "ffmpeg", .limit = tools.limits().proxy, .needs_bytes = true};
    auto transcode = run_ffmpeg_into(tools, proxy, run, [source](const fs::path& temporary) {
        // min() keeps a source narrower than proxy_width at its own width, and -2 picks an even
        // height in proportion, as yuv420p with libx264 needs; the inner quotes keep the comma in
        // min() from ending the filter. +faststart puts the index at the front, so playback can
        // start before the whole file is read.
        return std::vector<std::string>{"-hide_banner", "-loglevel", "error", "-y", "-threads", "2", "-i",
                                        ffmpeg_file_argument(source), "-vf",
                                        fmt::format("scale='min({},iw)':-2", proxy_width), "-c:v", "libx264",
                                        "-preset", "veryfast", "-crf", "20", "-threads", "2", "-an", "-movflags",
                                        "+faststart", "-pix_fmt", "yuv420p", "-f", "mp4",
                                        ffmpeg_file_argument(temporary)};
    });
    co_return co_await std::move(transcode);
}

Result<PlaybackVideoSource> resolve_playback_video(const PlaybackContext& context, const fs::path& video,
                                                   bool prepare_proxy) {
    std::error_code ec;
    if (!fs::is_regular_file(video, ec)) return fail("Video file not found");
    if (auto allowed = allow_playback_file(context.app, context.launcher_data_dir, video); !allowed) {
        return fail(allowed.error());
    }
    std::optional<std::string> poster;
    if (auto found = find_existing_poster(context, video)) poster = path_as_text(*found);
    if (!prepare_proxy) return PlaybackVideoSource{.poster = poster};

    const auto key = playback_cache_key(video);
    // Looked up before the probe, so that a finished proxy costs no ffprobe run.
    if (key) {
        if (auto proxy = existing_proxy(context.launcher_data_dir, *key)) {
            if (auto allowed = allow_playback_file(context.app, context.launcher_data_dir, *proxy); !allowed) {
                return fail(allowed.error());
            }
            return PlaybackVideoSource{.src = path_as_text(*proxy), .is_proxy = true, .poster = poster};
        }
    }
    if (fits_direct_play(context.tools, video)) return PlaybackVideoSource{.src = path_as_text(video), .poster = poster};

    // The video may have changed during the probe; the new proxy must carry the key of the version
    // now on disk.
    const auto fresh_key = playback_cache_key(video);
    if (!fresh_key) return pending_answer(poster);
    const fs::path proxy = playback_cache_dir(context.launcher_data_dir) / fmt::format("{}_{}.mp4", *fresh_key, proxy_width);
    std::string job_key = path_as_text(proxy);
    // try_start comes before the spawn, so of two requests at once only one starts a job; the
    // other just gets the pending answer.
    if (MEDIA_JOBS_IN_FLIGHT.try_start(job_key)) {
        core::spawn_awaitable(transcode_video_proxy(context, video, proxy, HeldJobKey(std::move(job_key))));
    }
    return pending_answer(poster);
}

PlaybackVideoSource resolve_local_video_playback(const PlaybackContext& context, const fs::path& video,
                                                 bool prepare_proxy) {
    auto resolved = resolve_playback_video(context, video, prepare_proxy);
    // Every failure, a missing file included, becomes a pending answer without a poster; no job
    // need be running for it.
    return resolved ? *resolved : pending_answer(std::nullopt);
}

Result<PlaybackVideoSource> resolve_playback_video_src(const PlaybackContext& context, std::string_view path,
                                                       std::optional<bool> prepare_proxy) {
    const fs::path video(std::string(core::trim_white_space(path)));
    std::error_code ec;
    if (video.empty() || !fs::is_regular_file(video, ec)) return fail("Video file not found");
    if (!is_supported_video_file(video)) return fail("Unsupported video type");
    const fs::path& data = context.launcher_data_dir;
    // Checked before resolve_playback_video, which opens the file's own folder to the pages: a
    // path elsewhere must not get that far.
    const bool accepted = core::path_is_within(video, backgrounds_dir(data)) ||
                          core::path_is_within(video, default_videos_dir(data)) ||
                          core::path_is_within(video, playback_cache_dir(data));
    if (!accepted) return fail("Invalid video path");
    return resolve_playback_video(context, video, prepare_proxy.value_or(true));
}

}  // namespace ruvo::media
