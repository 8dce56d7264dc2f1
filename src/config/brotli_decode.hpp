#pragma once
// Whole-stream Brotli decoding for the embedded assets.

#include <optional>
#include <string>
#include <string_view>

namespace ruvo::config {

// The decoded bytes of one complete stream; nothing for any decoding error, an early end or
// bytes after the end included.
std::optional<std::string> brotli_decode(std::string_view stream);

}  // namespace ruvo::config
