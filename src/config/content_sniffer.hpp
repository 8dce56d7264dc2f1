#pragma once
// Recognises a file's format by its leading bytes alone: pictures, sounds, videos, fonts,
// archives, documents, executables, and HTML, XML and shell-script text.

#include <optional>
#include <string_view>

namespace ruvo::config {

// The MIME type of the bytes, or nothing when no rule knows them. Script and style-sheet text
// carries no magic number and is never recognised.
std::optional<std::string_view> sniff_content_type(std::string_view bytes);

}  // namespace ruvo::config
