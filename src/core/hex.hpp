#pragma once
// Lower-case hexadecimal text of bytes: tokens, digests.

#include <cstddef>
#include <span>
#include <string>

namespace ruvo::core {

// Each byte as two lower-case hex digits, most significant first.
inline std::string to_hex(std::span<const unsigned char> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text(2 * bytes.size(), '0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        text[2 * i] = digits[bytes[i] >> 4];
        text[2 * i + 1] = digits[bytes[i] & 0x0f];
    }
    return text;
}

}  // namespace ruvo::core
