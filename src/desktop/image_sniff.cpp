/*
 * Matches the leading bytes against fixed signatures and returns the first format that fits,
 * without checking that the rest of the image is intact.
 */
#include "desktop/image_sniff.hpp"

namespace ruvo::desktop {

std::optional<ImageFormat> sniff_image_format(std::string_view bytes) {
    using namespace std::string_view_literals;
    // The sv suffix keeps a literal's full length; without it the icon signature below would end
    // at its first zero byte and match everything.
    if (bytes.starts_with("\x89PNG\r\n\x1a\n"sv)) return ImageFormat::png;
    if (bytes.starts_with("\xff\xd8\xff"sv)) return ImageFormat::jpeg;
    if (bytes.starts_with("GIF87a"sv) || bytes.starts_with("GIF89a"sv)) return ImageFormat::gif;
    if (bytes.size() >= 12 && bytes.starts_with("RIFF"sv) && bytes.substr(8, 4) == "WEBP"sv) return ImageFormat::webp;
    if (bytes.starts_with("BM"sv)) return ImageFormat::bmp;
    // Reserved 0, type 1 (icon), then an entry count that is not 0.
    if (bytes.size() >= 6 && bytes.starts_with("\0\0\1\0"sv) && (bytes[4] != 0 || bytes[5] != 0)) {
        return ImageFormat::ico;
    }
    return std::nullopt;
}

}  // namespace ruvo::desktop
