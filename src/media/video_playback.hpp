#pragma once
// Which file the pages play for a local video: the video itself when it is small enough for the
// web view, else an H.264 proxy of at most 1280 pixels wide that ffmpeg makes in the background.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/json/json.hpp"
#include "media/ffmpeg_runs.hpp"

namespace ruvo::media {

inline constexpr std::uint32_t proxy_width = 1280;
inline constexpr std::uint32_t direct_play_max_side = 1280;
inline constexpr std::uint64_t direct_play_max_bytes = 8'388'608;

struct PlaybackVideoSource {
    std::string src;
    bool is_proxy = false;
    bool proxy_pending = false;
    std::optional<std::string> poster;
    bool is_hls = false;
    bool operator==(const PlaybackVideoSource&) const = default;
};

constexpr auto json_fields(json::For<PlaybackVideoSource>) {
    using json::field;
    using S = PlaybackVideoSource;
    return json::record<S>("PlaybackVideoSource", field("src", &S::src), field("is_proxy", &S::is_proxy),
                           field("proxy_pending", &S::proxy_pending), field("poster", &S::poster),
                           field("is_hls", &S::is_hls));
}

struct ProxyReadyPayload {
    std::string source;
    std::string proxy;
    bool operator==(const ProxyReadyPayload&) const = default;
};

constexpr auto json_fields(json::For<ProxyReadyPayload>) {
    using json::field;
    return json::record<ProxyReadyPayload>("ProxyReadyPayload", field("source", &ProxyReadyPayload::source),
                                           field("proxy", &ProxyReadyPayload::proxy));
}

// mp4, mov, mkv, m4v or webm, in any ASCII case.
bool is_supported_video_file(const std::filesystem::path& file);

// ffprobe's "1920x1080" (white space around it allowed); nothing for any other form.
std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_probed_size(std::string_view output);

// Width and height of the first video stream; nothing without ffprobe or when it fails.
std::optional<std::pair<std::uint32_t, std::uint32_t>> probe_video_size(FfmpegTools& tools,
                                                                        const std::filesystem::path& video);

// Transcodes the source into the proxy file.
boost::asio::awaitable<Result<void>> run_proxy_transcode(FfmpegTools& tools, std::filesystem::path source,
                                                         std::filesystem::path proxy);

// The playback answer of a local video; starts a proxy job where one is needed, which waits
// for ffmpeg as a task, not on a thread. Blocking.
Result<PlaybackVideoSource> resolve_playback_video(const PlaybackContext& context, const std::filesystem::path& video,
                                                   bool prepare_proxy);

// As resolve_playback_video, with every failure as the pending answer without a poster.
PlaybackVideoSource resolve_local_video_playback(const PlaybackContext& context, const std::filesystem::path& video,
                                                 bool prepare_proxy);

// The command: the video must be a supported file of the backgrounds, default-videos or
// playback cache folder.
Result<PlaybackVideoSource> resolve_playback_video_src(const PlaybackContext& context, std::string_view path,
                                                       std::optional<bool> prepare_proxy);

}  // namespace ruvo::media
