#pragma once
// Poster frames of background videos: one JPEG frame per video version, at most 256 pixels wide,
// made on demand by ffmpeg into the playback cache; and the default videos' previews, which only
// report posters that already exist.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"
#include "media/default_video_entries.hpp"
#include "media/download_state.hpp"
#include "media/ffmpeg_runs.hpp"

namespace ruvo::media {

inline constexpr std::uint32_t poster_width = 256;

struct PosterReadyPayload {
    std::string source;
    std::string poster;
    std::optional<std::string> filename;
    bool operator==(const PosterReadyPayload&) const = default;
};

constexpr auto json_fields(json::For<PosterReadyPayload>) {
    using json::field;
    using P = PosterReadyPayload;
    return json::record<P>("PosterReadyPayload", field("source", &P::source), field("poster", &P::poster),
                           field("filename", &P::filename));
}

struct DefaultVideoPreview {
    std::string filename;
    std::string label;
    std::optional<std::string> poster;
    bool is_complete = false;
    bool downloading = false;
    std::uint64_t bytes_downloaded = 0;
    std::optional<std::uint64_t> bytes_total;
    bool deleted = false;
    bool operator==(const DefaultVideoPreview&) const = default;
};

constexpr auto json_fields(json::For<DefaultVideoPreview>) {
    using json::field;
    using P = DefaultVideoPreview;
    return json::record<P>("DefaultVideoPreview", field("filename", &P::filename), field("label", &P::label),
                           field("poster", &P::poster), field("is_complete", &P::is_complete),
                           field("downloading", &P::downloading), field("bytes_downloaded", &P::bytes_downloaded),
                           field("bytes_total", &P::bytes_total), field("deleted", &P::deleted));
}

// "{key}_poster256.jpg" in the playback cache; nothing when the video has no key.
std::optional<std::filesystem::path> video_poster_path(const std::filesystem::path& launcher_data_dir,
                                                       const std::filesystem::path& video);

// The video's poster when it is a non-empty file (then opened to the pages); never runs ffmpeg.
std::optional<std::filesystem::path> find_existing_poster(const PlaybackContext& context,
                                                          const std::filesystem::path& video);

// One frame at 0.35 s, scaled to at most 256 wide with an even height, as the poster.
boost::asio::awaitable<Result<void>> extract_video_poster(FfmpegTools& tools, std::filesystem::path video,
                                                          std::filesystem::path poster);

// The existing poster, else one made now; nothing when it cannot be made.
boost::asio::awaitable<std::optional<std::filesystem::path>> ensure_video_poster(PlaybackContext context,
                                                                                 std::filesystem::path video);

// Makes the poster in the background unless a job for it runs already, and tells the pages by
// "video-playback:poster-ready" once it is there; a failed job tells nothing.
void make_video_poster(const PlaybackContext& context, const std::filesystem::path& video,
                       std::optional<std::string> filename);

// The previews of the named default videos, in their order; posters only where they exist.
std::vector<DefaultVideoPreview> build_default_video_previews(const PlaybackContext& context,
                                                              const std::vector<DefaultVideoName>& names,
                                                              const DownloadStateFile& states);

// The commands. They wait for ffmpeg without holding a thread.
boost::asio::awaitable<Result<std::optional<std::string>>> ensure_background_video_poster(PlaybackContext context,
                                                                                          std::string path);
boost::asio::awaitable<Result<std::optional<std::string>>> ensure_default_video_poster(PlaybackContext context,
                                                                                       std::string filename);
std::vector<DefaultVideoPreview> list_default_video_previews(const PlaybackContext& context);

}  // namespace ruvo::media
