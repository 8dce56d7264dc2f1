/*
 * Guesses a MIME type from content by trying rules from the most to the least specific. A table of
 * fixed signatures comes first, then the Matroska and MPEG audio checks, which need more than one
 * comparison, and last the search for markup, which tolerates leading white space. The first rule
 * that fits ends the search. The returned views refer to string literals, so they stay valid after
 * the examined bytes are gone.
 */
#include "config/content_sniffer.hpp"

#include <array>

#include "core/text/utf8.hpp"

namespace ruvo::config {
namespace {

// One signature and where it stands. The table's literals carry the sv suffix because some contain
// zero bytes, at which a plain C string would be cut short. A longer signature must come before a
// shorter one that it begins with: "ftypqt  " stands ahead of "ftyp", or QuickTime files would be
// reported as MP4.
struct Magic {
    std::size_t offset;
    std::string_view bytes;
    std::string_view type;
};

using namespace std::string_view_literals;

// Tested in order; the first that matches wins.
constexpr std::array magic_numbers = {
    Magic{0, "\x89PNG\r\n\x1A\n"sv, "image/png"},
    Magic{0, "\xFF\xD8\xFF"sv, "image/jpeg"},
    Magic{0, "GIF87a"sv, "image/gif"},
    Magic{0, "GIF89a"sv, "image/gif"},
    Magic{8, "WEBP"sv, "image/webp"},  // after "RIFF" and a size, checked below
    Magic{8, "WAVE"sv, "audio/wav"},
    Magic{8, "AVI "sv, "video/x-msvideo"},
    Magic{0, "\x00\x00\x01\x00"sv, "image/vnd.microsoft.icon"},
    Magic{0, "ID3"sv, "audio/mpeg"},
    Magic{0, "OggS"sv, "audio/ogg"},
    Magic{0, "fLaC"sv, "audio/x-flac"},
    Magic{4, "ftypqt  "sv, "video/quicktime"},
    Magic{4, "ftypM4A "sv, "audio/mp4"},
    Magic{4, "ftyp"sv, "video/mp4"},
    Magic{0, "wOFF"sv, "font/woff"},
    Magic{0, "wOF2"sv, "font/woff2"},
    Magic{0, "\x00\x01\x00\x00\x00"sv, "font/ttf"},
    Magic{0, "OTTO"sv, "font/otf"},
    Magic{0, "PK\x03\x04"sv, "application/zip"},
    Magic{0, "\x1F\x8B"sv, "application/gzip"},
    Magic{0, "7z\xBC\xAF\x27\x1C"sv, "application/x-7z-compressed"},
    Magic{0, "Rar!\x1A\x07"sv, "application/vnd.rar"},
    Magic{0, "BZh"sv, "application/x-bzip2"},
    Magic{0, "\xFD" "7zXZ\x00"sv, "application/x-xz"},
    Magic{0, "\x28\xB5\x2F\xFD"sv, "application/zstd"},
    Magic{0, "%PDF-"sv, "application/pdf"},
    Magic{0, "{\\rtf"sv, "application/rtf"},
    Magic{0, "\x7F" "ELF"sv, "application/x-executable"},
    Magic{0, "MZ"sv, "application/vnd.microsoft.portable-executable"},
    Magic{0, "\x00" "asm"sv, "application/wasm"},
    Magic{0, "#!"sv, "text/x-shellscript"},
};

bool has_at(std::string_view bytes, std::size_t offset, std::string_view magic) {
    // The length test comes first because substr throws when the offset lies beyond the end. Short
    // or empty input simply does not match.
    return bytes.size() >= offset + magic.size() && bytes.substr(offset, magic.size()) == magic;
}

std::optional<std::string_view> matroska(std::string_view bytes) {
    if (!has_at(bytes, 0, "\x1A\x45\xDF\xA3"sv)) return std::nullopt;
    // WebM and Matroska share the same first four bytes and differ in the document type named in
    // the header, which is looked for in the first 64 bytes.
    const bool webm = bytes.substr(0, 64).find("webm") != std::string_view::npos;
    return webm ? "video/webm"sv : "video/x-matroska"sv;
}

// An MPEG audio frame header: eleven sync bits, a version that is not reserved, layer III.
bool mpeg_audio_frame(std::string_view bytes) {
    if (bytes.size() < 3) return false;
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    const auto b1 = static_cast<unsigned char>(bytes[1]);
    const auto b2 = static_cast<unsigned char>(bytes[2]);
    const unsigned version = (b1 >> 3) & 3;
    const unsigned layer = (b1 >> 1) & 3;
    const unsigned bitrate = b2 >> 4;
    // FF FB 90 passes: version bits 3, layer bits 1 (layer III), bitrate index 9. FF FE, the
    // UTF-16 byte-order mark, fails because its layer bits are 3. Bitrate index 15 is not valid in
    // a frame.
    return b0 == 0xFF && (b1 & 0xE0) == 0xE0 && version != 1 && layer == 1 && bitrate != 15;
}

bool starts_with_tag(std::string_view text, std::string_view tag) {
    // `tag` must be in lower case, since only the text is folded. The extra character is required
    // so that "<a" does not take "<article>"; a text that ends right after the tag is not
    // recognised.
    if (text.size() < tag.size() + 1 || core::to_lower_ascii(text.substr(0, tag.size())) != tag) return false;
    const char after = text[tag.size()];
    return after == ' ' || after == '>' || after == '\t' || after == '\n' || after == '\r';
}

// Markup after optional white space and a byte-order mark.
std::optional<std::string_view> markup(std::string_view bytes) {
    // The mark has to go before the white space is skipped, because its bytes are not in the
    // skipped set.
    if (bytes.starts_with("\xEF\xBB\xBF"sv)) bytes.remove_prefix(3);
    const auto start = bytes.find_first_not_of(" \t\n\r\f");
    if (start == std::string_view::npos) return std::nullopt;
    const auto text = bytes.substr(start);
    if (text.starts_with("<?xml"sv)) return "text/xml"sv;
    static constexpr std::array html_tags = {"<!doctype html"sv, "<html"sv, "<head"sv, "<body"sv, "<script"sv,
                                             "<iframe"sv, "<title"sv, "<style"sv, "<table"sv, "<div"sv,
                                             "<font"sv, "<h1"sv, "<br"sv, "<p"sv, "<a"sv, "<b"sv, "<!--"sv};
    for (const auto tag : html_tags) {
        if (starts_with_tag(text, tag)) return "text/html"sv;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string_view> sniff_content_type(std::string_view bytes) {
    for (const auto& magic : magic_numbers) {
        // Offset 8 is reserved for RIFF containers: a table entry there is tried only if the bytes
        // begin with "RIFF". A signature of another format at that offset would need a different
        // test.
        if (magic.offset == 8 && !has_at(bytes, 0, "RIFF"sv)) continue;
        if (has_at(bytes, magic.offset, magic.bytes)) return magic.type;
    }
    if (auto type = matroska(bytes)) return type;
    if (mpeg_audio_frame(bytes)) return "audio/mpeg"sv;
    return markup(bytes);
}

}  // namespace ruvo::config
