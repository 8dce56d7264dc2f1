// ffprobe's size line, apart from the runs of video_playback.cpp, so that its reader links alone.
#include "media/video_playback.hpp"

#include <charconv>
#include <string>
#include <system_error>

#include "core/text/utf8.hpp"

namespace ruvo::media {

namespace {

// from_chars accepts no plus sign, so one is taken off first. Digits must fill the whole part:
// "1080p", "-5" and a value past 32 bits give none.
std::optional<std::uint32_t> parse_dimension(std::string_view part) {
    if (part.starts_with('+')) part.remove_prefix(1);
    if (part.empty()) return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (ec != std::errc() || end != part.data() + part.size()) return std::nullopt;
    return value;
}

}  // namespace

// Exactly one "x" must divide the text: "1920x1080" with its line end trimmed gives 1920 and 1080,
// while two such lines or "1920x1080x" give none.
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

}  // namespace ruvo::media
