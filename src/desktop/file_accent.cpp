/*
 * Finds the accent of a background file by routing it on its extension alone; the contents matter
 * only once a decoder runs. Both the kind of a file and the format of a picture start from the
 * same lowercased extension. For pictures, an unsupported type, a failed read and a failed decode
 * all end as an empty optional, so callers cannot tell them apart.
 */
#include "desktop/file_accent.hpp"

#include "core/text/utf8.hpp"
#include "desktop/accent.hpp"
#include "desktop/image_file.hpp"
#include "desktop/video_accent.hpp"

namespace ruvo::desktop {

namespace {

// The extension without its dot; nothing when there is none or it is not valid UTF-8.
std::optional<std::string> extension_text(const std::filesystem::path& file) {
    const std::string extension = file.extension().string();
    // "clip.MP4" goes on as "mp4"; a name ending in a bare dot has the extension "." and gives
    // nothing.
    if (extension.size() < 2 || !core::is_valid_utf8(extension)) return std::nullopt;
    return core::to_lower_unicode(extension.substr(1));
}

}  // namespace

std::optional<MediaKind> media_kind_of(const std::filesystem::path& file) {
    const auto extension = extension_text(file);
    if (!extension) return std::nullopt;
    if (image_format_for_extension(*extension)) return MediaKind::image;
    for (const char* video : {"mp4", "mov", "mkv", "webm"}) {
        if (*extension == video) return MediaKind::video;
    }
    return std::nullopt;
}

std::optional<std::string> extract_image_accent(const std::filesystem::path& file) {
    const auto extension = extension_text(file);
    const auto format = extension ? image_format_for_extension(*extension) : std::nullopt;
    if (!format) return std::nullopt;
    const auto image = decode_image_file(file, *format);
    if (!image) return std::nullopt;
    return compute_image_accent(*image);
}

std::optional<std::string> extract_file_accent(const std::filesystem::path& file,
                                               const std::optional<VideoTools>& tools) {
    const auto kind = media_kind_of(file);
    // An empty kind equals neither value, so other files fall through to the end.
    if (kind == MediaKind::image) return extract_image_accent(file);
    if (kind == MediaKind::video) return extract_video_accent(file, tools);
    return std::nullopt;
}

}  // namespace ruvo::desktop
