#pragma once
// MIME types of answers: the embedded front end's, and the stricter rule for user files that
// the file asset protocol serves.

#include <string_view>

namespace ruvo::config {

// For an embedded asset: ".svg" by its name; otherwise the sniffer unless it finds nothing or
// plain text; otherwise the extension, case-sensitively, with "text/html" for any other.
std::string_view mime_type_for(std::string_view bytes, std::string_view path);

// For a user file (backgrounds, videos, picked files): only passive media types. Anything else,
// HTML, XML, SVG and scripts included, is "application/octet-stream".
std::string_view file_asset_mime_type(std::string_view bytes, std::string_view path);

// Sent with every file asset answer, so the engine never second-guesses the type.
inline constexpr std::string_view nosniff_header_name = "X-Content-Type-Options";
inline constexpr std::string_view nosniff_header_value = "nosniff";

}  // namespace ruvo::config
