#pragma once
// Which file the pages show for a custom background picture: the picture itself where the web
// view can show it as it is, else a JPEG copy in the playback cache, made once per version of
// the picture and size.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_handle.hpp"
#include "core/json/json.hpp"
#include "core/result.hpp"

namespace ruvo::media {

struct ImagePlaybackSource {
    std::string src;
    bool operator==(const ImagePlaybackSource&) const = default;
};

constexpr auto json_fields(json::For<ImagePlaybackSource>) {
    return json::record<ImagePlaybackSource>("ImagePlaybackSource", json::field("src", &ImagePlaybackSource::src));
}

// A size the pages ask for: "thumb" (any ASCII case) or, for every other text, "display".
struct ImageKind {
    std::string_view label;  // "ithumb", "idisp"
    std::uint32_t limit;     // the longest side, in pixels
    int quality;
};
ImageKind image_kind(std::optional<std::string_view> kind);

// "{key}_{label}{limit}.jpg" in the playback cache; nothing when the picture has no key.
std::optional<std::filesystem::path> image_cache_path(const std::filesystem::path& launcher_data_dir,
                                                      const std::filesystem::path& image, std::string_view label,
                                                      std::uint32_t limit);

// The side lengths a picture gets to fit a limit x limit square, never larger than it was.
std::pair<std::uint32_t, std::uint32_t> fitted_size(std::uint32_t width, std::uint32_t height, std::uint32_t limit);

// The picture (a file of the backgrounds folder) or its copy for that kind, as text. Blocking.
Result<std::string> resolve_image_source(core::AppHandle& app, const std::filesystem::path& launcher_data_dir,
                                         std::string_view path, std::optional<std::string_view> kind);

}  // namespace ruvo::media
