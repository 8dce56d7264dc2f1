#pragma once
// A pack's own cover picture: where it is looked for in a folder or zip pack, and the 96 × 96 PNG
// made of it.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ruvo::shaders {

// Best first.
inline constexpr std::array<std::string_view, 14> cover_file_names{
    "thumbnail.png", "thumbnail.jpg", "thumbnail.jpeg", "thumbnail.webp", "pack.png",       "pack.jpg",
    "icon.png",      "icon.jpg",      "logo.png",       "logo.jpg",       "preview.png",    "preview.jpg",
    "screenshot.png", "screenshot.jpg"};

// A larger source is never read, let alone decoded.
inline constexpr std::uint64_t cover_source_limit = 4 * 1024 * 1024;
inline constexpr std::uint32_t cover_size = 96;

// The bytes of a regular file of at most `limit` bytes; nothing for anything else. The size is
// judged before reading and again while reading, so a file that grows is still cut off.
std::optional<std::string> read_file_within(const std::filesystem::path& file, std::uint64_t limit);

// The first cover file by rank at the folder's top, else in one of its subfolders (one level).
std::optional<std::string> folder_cover_source(const std::filesystem::path& folder);

// The best-ranked cover entry of the archive by its base name in any ASCII case; nothing when it
// records more than the limit or cannot be read (no other candidate is tried then).
std::optional<std::string> zip_cover_source(const std::filesystem::path& zip_file);

// The picture, its format told by its bytes, scaled to fill 96 × 96, cropped to the middle, as
// base64 of a PNG file; nothing when the bytes are no picture the decoders read.
std::optional<std::string> shader_pack_cover(std::string_view bytes);

}  // namespace ruvo::shaders
