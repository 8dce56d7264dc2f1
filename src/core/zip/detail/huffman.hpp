#pragma once
// Canonical Huffman codes of a deflate block, decoded with a lookup table for the short codes.

#include <array>
#include <cstdint>
#include <span>

#include "core/result.hpp"
#include "core/zip/detail/bit_reader.hpp"

namespace ruvo::core::zip::detail {

class Huffman {
public:
    static constexpr int max_bits = 15;
    static constexpr int max_symbols = 288;

    // False when the lengths describe an over-full code.
    bool build(std::span<const std::uint8_t> lengths);
    Result<int> decode(BitReader& bits) const;

private:
    static constexpr int fast_bits = 9;

    int decode_slow(std::uint32_t bits, int& length) const;

    std::array<std::uint16_t, max_bits + 1> counts_{};
    std::array<std::uint16_t, max_symbols> symbols_{};
    // symbol << 4 | code length, or 0 for codes longer than fast_bits
    std::array<std::uint16_t, 1 << fast_bits> fast_{};
};

}  // namespace ruvo::core::zip::detail
