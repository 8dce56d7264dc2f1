#pragma once
// The small cover picture of a pack: its pack.png fitted into 64 by 64 pixels, as base64 PNG.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ruvo::resource_packs {

inline constexpr std::uint32_t cover_side = 64;

struct CoverSize {
    std::uint32_t width;
    std::uint32_t height;
    bool operator==(const CoverSize&) const = default;
};

// The size a picture takes when fitted into 64 by 64 with its proportions kept, each side at
// least 1 (smaller pictures are enlarged).
CoverSize fitted_cover_size(std::uint32_t width, std::uint32_t height);

// The picture (format told by its content) fitted and encoded as PNG, then base64; nothing for a
// picture that cannot be decoded, one too large to decode, or a failed encoding.
std::optional<std::string> cover_png_base64(std::string_view image_bytes);

}  // namespace ruvo::resource_packs
