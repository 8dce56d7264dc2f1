#pragma once
// Reads a deflate stream's bits, least significant first, from an entry's compressed bytes.

#include <cstdint>

#include "core/result.hpp"
#include "core/zip/detail/compressed_input.hpp"

namespace ruvo::core::zip::detail {

class BitReader {
public:
    explicit BitReader(CompressedInput input) : input_(std::move(input)) {}

    // Makes at least `count` (at most 32) bits visible to peek(); past the end they read as zero.
    Result<void> fill(int count);
    std::uint32_t peek(int count) const { return static_cast<std::uint32_t>(bits_ & ((1ull << count) - 1)); }
    // Drops bits that peek() showed; fails when they reach past the end of the data.
    Result<void> drop(int count);
    Result<std::uint32_t> take(int count);
    // Drops the bits up to the next byte boundary.
    Result<void> align() { return drop(available_ % 8); }

    const std::string& entry_name() const { return input_.entry_name(); }

private:
    CompressedInput input_;
    std::span<const char> chunk_;
    std::uint64_t bits_ = 0;
    int available_ = 0;  // bits in bits_, padding included
    int padding_ = 0;    // zero bits added past the end of the data
};

}  // namespace ruvo::core::zip::detail
