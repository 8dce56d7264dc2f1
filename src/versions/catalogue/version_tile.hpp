#pragma once
// Artwork tiles of the version picker: one picture from an allowed host, scaled to cover 512 x
// 216 pixels, cut to that window around its centre and handed back as JPEG in base64. Nothing
// is kept between calls.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/result.hpp"
#include "desktop/resample.hpp"
#include "versions/catalogue/artwork_url.hpp"

namespace ruvo::versions {

inline constexpr std::uint32_t tile_width = 512;
inline constexpr std::uint32_t tile_height = 216;
inline constexpr int tile_jpeg_quality = 75;
// The limit of an artwork body, announced, received and decoded; exactly this much is fine.
inline constexpr std::uint64_t max_artwork_bytes = 8 * 1024 * 1024;
// Pictures of more pixels, and scaled sizes of more, are refused before anything is decoded: a
// few kilobytes of PNG can announce gigapixels.
inline constexpr std::uint64_t max_artwork_pixels = 40'000'000;

// The size a picture is scaled to and the window of it that makes the tile.
struct TilePlan {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    desktop::PixelWindow window;
};

// Nothing when the scaled size passes max_artwork_pixels. The scale is the larger of 512 / w
// and 216 / h in single precision, each scaled side rounded up and at least the tile's.
std::optional<TilePlan> plan_version_tile(std::uint32_t width, std::uint32_t height);

// The JPEG bytes of the tile, or "Artwork is too large", "Invalid artwork image: {}" or
// "Artwork encode failed: {}". Blocking: run it on the blocking pool.
Result<std::string> render_version_tile(std::string_view bytes);

// The artwork's body, blocking, through the catalogue's client for the maker's site and the
// shared client elsewhere; every redirect must lead to an allowed address too.
Result<std::string> download_artwork(const ArtworkUrl& url);

// Body of `fetch_version_tile_image`: the tile in standard base64.
boost::asio::awaitable<Result<std::string>> fetch_version_tile_image(std::string url);

}  // namespace ruvo::versions
