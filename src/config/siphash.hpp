#pragma once
// SipHash-1-3 with its 128-bit output: one compression round per word, three final rounds.

#include <cstdint>
#include <string_view>

namespace ruvo::config {

struct SipHash128 {
    std::uint64_t h1;  // first output word
    std::uint64_t h2;  // second output word
};

SipHash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::string_view bytes);

}  // namespace ruvo::config
