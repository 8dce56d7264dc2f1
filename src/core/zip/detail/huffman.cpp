/*
 * Builds decoding tables from a list of code lengths, then reads one symbol at a time from a bit
 * stream. build() must return true before decode() is used. decode() looks up the next 9 bits in
 * fast_ and falls back to walking counts_ and symbols_ when the entry is 0, which means a longer
 * code or an invalid one.
 */
#include "core/zip/detail/huffman.hpp"

#include "core/zip/detail/errors.hpp"

namespace ruvo::core::zip::detail {
namespace {

// Codes arrive with their first bit lowest in the peeked value, so a table index is the mirrored
// code: 110 of length 3 becomes 011.
std::uint32_t reverse_bits(std::uint32_t code, int length) {
    std::uint32_t out = 0;
    for (int i = 0; i < length; ++i) {
        out = (out << 1) | (code & 1);
        code >>= 1;
    }
    return out;
}

}  // namespace

bool Huffman::build(std::span<const std::uint8_t> lengths) {
    counts_.fill(0);
    fast_.fill(0);
    // Lengths index counts_ directly, so each must be at most max_bits; 0 marks an unused symbol
    // and is not counted.
    for (const auto length : lengths) ++counts_[length];
    counts_[0] = 0;
    // Codes still free at each length: three codes of length 1 give 2 - 3 = -1 and are refused.
    // Codes left over at the end are allowed.
    int left = 1;
    for (int length = 1; length <= max_bits; ++length) {
        left = (left << 1) - counts_[length];
        if (left < 0) return false;
    }
    std::array<std::uint16_t, max_bits + 2> offsets{};
    for (int length = 1; length <= max_bits; ++length) offsets[length + 1] = offsets[length] + counts_[length];
    for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
        if (lengths[symbol] != 0) symbols_[offsets[lengths[symbol]]++] = static_cast<std::uint16_t>(symbol);
    }
    // Canonical codes in order of length, then symbol: the order of symbols_.
    std::uint32_t code = 0;
    std::size_t index = 0;
    for (int length = 1; length <= max_bits; ++length) {
        for (int i = 0; i < counts_[length]; ++i, ++code, ++index) {
            if (length > fast_bits) continue;
            const std::uint32_t reversed = reverse_bits(code, length);
            // Whatever bits follow a short code, the lookup must hit it: reversed code 01 of
            // length 2 fills 1, 5, 9 and so on.
            for (std::uint32_t fill = reversed; fill < fast_.size(); fill += 1u << length) {
                fast_[fill] = static_cast<std::uint16_t>(symbols_[index] << 4 | length);
            }
        }
        code <<= 1;
    }
    return true;
}

// With one code of length 1 and two of length 2, the bits 1, 0 miss at length 1, then give code 2,
// first 2, index 1, so symbols_[1].
int Huffman::decode_slow(std::uint32_t bits, int& length) const {
    int code = 0, first = 0, index = 0;
    for (length = 1; length <= max_bits; ++length) {
        code |= static_cast<int>((bits >> (length - 1)) & 1);
        const int count = counts_[length];
        if (code - first < count) return symbols_[index + code - first];
        index += count;
        first = (first + count) << 1;
        code <<= 1;
    }
    return -1;
}

Result<int> Huffman::decode(BitReader& bits) const {
    if (auto filled = bits.fill(max_bits); !filled) return fail(filled.error());
    int length = 0;
    int symbol = -1;
    if (const std::uint16_t hit = fast_[bits.peek(fast_bits)]; hit != 0) {
        symbol = hit >> 4;
        length = hit & 0x0F;
    } else {
        symbol = decode_slow(bits.peek(max_bits), length);
    }
    if (symbol < 0) return fail(damaged_entry(bits.entry_name(), "holds an invalid Huffman code"));
    if (auto dropped = bits.drop(length); !dropped) return fail(dropped.error());
    return symbol;
}

}  // namespace ruvo::core::zip::detail
