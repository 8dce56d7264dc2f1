#pragma once
// Standard base64 (RFC 4648 alphabet, "=" padding), strict on reading: the padding must be
// exactly what the encoder writes, and nothing else may stand in the text.

#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::core {

std::string encode_base64(std::string_view bytes);

// The bytes, or "not valid base64" for any other text (missing or extra padding, white space,
// the URL alphabet, bits left over in the last character).
Result<std::string> decode_base64(std::string_view text);

}  // namespace ruvo::core
