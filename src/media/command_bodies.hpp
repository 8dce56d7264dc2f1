/*
 * Binds command names to the media functions that carry them out, in one compile-time tuple. Each
 * entry is a lambda without captures, turned into a plain function pointer by the unary plus, so
 * it keeps nothing between calls: it gets the application and the call's arguments, reads the
 * settings it needs and forwards. Three shapes appear: command_body, blocking_command_body, and a
 * command_body that returns an awaitable for the two poster commands. Playback and poster entries
 * build a PlaybackContext first, through one of the two helpers.
 */
#pragma once
// The default videos' bodies of front-end commands (see core/command_body.hpp). They read the
// launcher data folder and the chosen background from the settings, afresh for every call.

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/command_body.hpp"
#include "core/runtime_asio.hpp"
#include "media/default_video_downloader.hpp"
#include "media/default_video_entries.hpp"
#include "media/background_commands.hpp"
#include "media/image_playback.hpp"
#include "media/settings_inputs.hpp"
#include "media/video_playback.hpp"
#include "media/video_proxy.hpp"
#include "media/video_posters.hpp"

namespace ruvo::media {

// The cause is appended directly, hence the colon and space at the end.
inline constexpr std::string_view default_video_list_failed_text = "The default video list could not be fetched: ";

// Reads the settings on the calling thread, so a coroutine should use the variant below instead.
inline PlaybackContext playback_context(core::AppHandle& app) {
    return {app, settings::launcher_data_dir(&app), system_ffmpeg_tools()};
}

// As playback_context, with the settings read on the blocking pool.
inline boost::asio::awaitable<PlaybackContext> playback_context_off_thread(core::AppHandle& app) {
    // The lambda holds the application by reference, so the application must live until the read
    // has finished.
    auto reading = core::await_blocking([&app] { return settings::launcher_data_dir(&app); });
    // An asio awaitable can be moved but not copied, so a named one has to be moved into co_await.
    auto data = co_await std::move(reading);
    co_return PlaybackContext{app, std::move(data), system_ffmpeg_tools()};
}

using PosterAnswer = boost::asio::awaitable<Result<std::optional<std::string>>>;

// The parameters after app are what the call passes in. Optional ones may hold nothing and are
// handed on as they came, which leaves the default to the function called.
inline constexpr auto command_bodies = std::tuple{
    // An empty list whose fetch failed is a failure the page can show, not a list still to come.
    core::command_body("list_default_videos",
                       +[](core::AppHandle& app) -> Result<std::vector<DefaultVideoEntry>> {
                           auto videos = list_default_videos(app, settings::launcher_data_dir(&app));
                           // The failure text is asked for only when there is nothing to show, so
                           // a list from the cache wins over a failed refresh: 12 cached videos
                           // are returned even if the latest fetch failed. An empty list without a
                           // failure text is returned as it is.
                           const auto failure = videos.empty() ? default_video_list_failure() : std::string();
                           if (!failure.empty()) return fail(std::string(default_video_list_failed_text) + failure);
                           return videos;
                       }),
    core::command_body("list_default_video_download_states",
                       +[](core::AppHandle& app) {
                           // More than a read: it first brings the stored download states in line
                           // with the files on disk and may save them.
                           return list_default_video_download_states(app, settings::launcher_data_dir(&app));
                       }),
    core::command_body("prioritize_default_video_download",
                       +[](core::AppHandle& app, std::string filename) {
                           // The downloader gets inputs it can call again rather than a fixed
                           // folder, because a run started here goes on after this command has
                           // returned and asks for the settings anew.
                           prioritize_default_video_download(app, downloader_inputs(app), filename);
                       }),
    core::blocking_command_body("list_backgrounds",
                                +[](core::AppHandle& app) {
                                    return list_background_files(app, settings::launcher_data_dir(&app));
                                }),
    core::blocking_command_body("import_background_from_path",
                                +[](core::AppHandle& app, std::string source_path) {
                                    return import_background_from_path(app, settings::launcher_data_dir(&app),
                                                                       source_path, desktop::system_video_tools());
                                }),
    core::blocking_command_body("import_background_bytes",
                                +[](core::AppHandle& app, core::RawRequest request) {
                                    // Takes the request itself instead of separate arguments and
                                    // leaves its reading to the import.
                                    return import_background_bytes(app, settings::launcher_data_dir(&app), request,
                                                                   desktop::system_video_tools());
                                }),
    core::command_body("rename_background",
                       +[](core::AppHandle& app, std::string path, std::string name) {
                           return rename_background(app, settings::launcher_data_dir(&app), path, name);
                       }),
    core::blocking_command_body("delete_background",
                                +[](core::AppHandle& app, std::string path) {
                                    return delete_background(settings::launcher_data_dir(&app), path);
                                }),
    core::command_body("clear_custom_background",
                       +[](core::AppHandle& app) { return clear_custom_background(settings::launcher_data_dir(&app)); }),
    // Tasks, not blocking calls: they may wait long for ffmpeg, and wait without a thread.
    core::command_body("ensure_background_video_poster",
                       +[](core::AppHandle& app, std::string path) -> PosterAnswer {
                           // The context is a local of this coroutine, so it stays alive until the
                           // poster work awaited below is done, even if that work merely refers to
                           // it.
                           const auto context = co_await playback_context_off_thread(app);
                           auto poster = ensure_background_video_poster(context, std::move(path));
                           co_return co_await std::move(poster);
                       }),
    core::command_body("ensure_default_video_poster",
                       +[](core::AppHandle& app, std::string filename) -> PosterAnswer {
                           const auto context = co_await playback_context_off_thread(app);
                           // Differs from the command above in its key: a default video is named
                           // by its file name, a custom background by its path.
                           auto poster = ensure_default_video_poster(context, std::move(filename));
                           co_return co_await std::move(poster);
                       }),
    core::command_body("list_default_video_previews",
                       +[](core::AppHandle& app) { return list_default_video_previews(playback_context(app)); }),
    core::blocking_command_body("resolve_playback_image_src",
                                +[](core::AppHandle& app, std::string path,
                                    std::optional<std::string> kind) -> Result<ImagePlaybackSource> {
                                    auto src = resolve_image_source(app, settings::launcher_data_dir(&app), path, kind);
                                    // The error is wrapped anew because the result types differ: a
                                    // bare source inside, an ImagePlaybackSource for the page.
                                    if (!src) return fail(src.error());
                                    return ImagePlaybackSource{std::move(*src)};
                                }),
    core::blocking_command_body(
        "resolve_default_video_src",
        +[](core::AppHandle& app, std::string filename, std::optional<bool> prepare_proxy) {
            // Passed as a function, so the proxy address can ask for the folder when it needs it,
            // apart from the one already read into the context.
            const DataDirFn data_dir = [&app] { return settings::launcher_data_dir(&app); };
            // The callback refers to data_dir on this stack frame, so resolve_default_video_src
            // must not keep it beyond the call.
            return resolve_default_video_src(playback_context(app), filename, prepare_proxy,
                                             [&](std::string_view name) { return video_proxy_url(data_dir, name); });
        }),
    core::blocking_command_body("resolve_playback_video_src",
                                +[](core::AppHandle& app, std::string path, std::optional<bool> prepare_proxy) {
                                    // Unlike the default videos above, this one is given no
                                    // callback for a proxy address.
                                    return resolve_playback_video_src(playback_context(app), path, prepare_proxy);
                                }),
};

}  // namespace ruvo::media
