#pragma once
// A hash source that the policy of a page gains: "'sha256-<base64 of the digest>'".

#include <cstdint>
#include <string_view>

namespace ruvo::config {

enum class CspHashKind : std::uint8_t { Script = 0, Style = 1 };

struct CspHashEntry {
    CspHashKind kind;
    std::string_view text;  // 53 characters, quotes included
};

}  // namespace ruvo::config
