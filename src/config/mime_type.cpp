/*
 * Picks a MIME type by content first and by file name second, with one rule for embedded assets
 * and a stricter one for user files. Both public functions ask the sniffer, then fall back to
 * their own extension table through look_up. They differ in what they accept from the sniffer, in
 * letter case and in the last resort: "text/html" for assets, octet_stream for user files.
 */
#include "config/mime_type.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "core/text/utf8.hpp"
#include "config/content_sniffer.hpp"

namespace ruvo::config {
namespace {

using Row = std::pair<std::string_view, std::string_view>;

constexpr std::array asset_extensions = {
    Row{"js", "text/javascript"},   Row{"mjs", "text/javascript"},
    Row{"css", "text/css"},         Row{"less", "text/css"},
    Row{"sass", "text/css"},        Row{"styl", "text/css"},
    Row{"csv", "text/csv"},         Row{"html", "text/html"},
    Row{"ico", "image/vnd.microsoft.icon"},
    Row{"json", "application/json"}, Row{"jsonld", "application/ld+json"},
    Row{"mp4", "video/mp4"},        Row{"bin", "application/octet-stream"},
    Row{"rtf", "application/rtf"},  Row{"svg", "image/svg+xml"},
    Row{"txt", "text/plain"},
};

// Compared after lower-casing: user files come with any letter case.
constexpr std::array media_extensions = {
    Row{"png", "image/png"},   Row{"jpg", "image/jpeg"},  Row{"jpeg", "image/jpeg"},
    Row{"gif", "image/gif"},   Row{"webp", "image/webp"}, Row{"avif", "image/avif"},
    Row{"bmp", "image/bmp"},   Row{"ico", "image/vnd.microsoft.icon"},
    Row{"mp4", "video/mp4"},   Row{"m4v", "video/mp4"},   Row{"webm", "video/webm"},
    Row{"mov", "video/quicktime"}, Row{"mkv", "video/x-matroska"},
    Row{"mp3", "audio/mpeg"},  Row{"ogg", "audio/ogg"},   Row{"wav", "audio/wav"},
    Row{"flac", "audio/x-flac"}, Row{"m4a", "audio/mp4"},
};

constexpr std::string_view octet_stream = "application/octet-stream";

// Takes the text after the last dot, so "a.min.js" gives "js". A path without a dot comes back
// whole and is looked up as it stands.
std::string_view extension_of(std::string_view path) {
    const auto dot = path.rfind('.');
    return dot == std::string_view::npos ? path : path.substr(dot + 1);
}

template <std::size_t N>
std::string_view look_up(const std::array<Row, N>& rows, std::string_view extension, std::string_view other) {
    // The first row with an equal name wins, and the comparison is exact, so any case folding is
    // up to the caller.
    const auto row = std::ranges::find(rows, extension, &Row::first);
    return row == rows.end() ? other : row->second;
}

bool is_passive_media(std::string_view type) {
    return type.starts_with("image/") || type.starts_with("audio/") || type.starts_with("video/") ||
           type.starts_with("font/");
}

}  // namespace

std::string_view mime_type_for(std::string_view bytes, std::string_view path) {
    if (path.size() <= 3 || !path.ends_with(".svg")) {
        // "text/plain" counts as no answer, because scripts and style sheets are plain text too:
        // "app.js" sniffed as text still becomes "text/javascript" by its extension.
        const auto sniffed = sniff_content_type(bytes);
        if (sniffed && *sniffed != "text/plain") return *sniffed;
    }
    return look_up(asset_extensions, extension_of(path), "text/html");
}

// Unlike mime_type_for, a sniffed "text/plain" is final here and yields octet_stream; the name is
// consulted only when the sniffer finds nothing.
std::string_view file_asset_mime_type(std::string_view bytes, std::string_view path) {
    // A recognised format decides alone: a media name never dresses up HTML or a script.
    if (const auto sniffed = sniff_content_type(bytes)) return is_passive_media(*sniffed) ? *sniffed : octet_stream;
    // The result points into the table or at octet_stream, not into the lower-cased text, so it
    // stays valid after this statement.
    return look_up(media_extensions, core::to_lower_ascii(extension_of(path)), octet_stream);
}

}  // namespace ruvo::config
