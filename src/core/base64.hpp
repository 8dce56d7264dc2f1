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

// The same decoder, naming the first fault: "Invalid symbol {byte}, offset {offset}." for a byte
// out of place (white space, "=" inside, anything after the padding), "Invalid input length: {n}"
// for n symbols before the padding that no encoding gives, "Invalid padding" for too few or too
// many "=", "Invalid last symbol {byte}, offset {offset}." for bits the encoder leaves zero.
Result<std::string> decode_base64_explained(std::string_view text);

}  // namespace ruvo::core
