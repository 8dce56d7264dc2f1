/*
 * Keeps unread bits at the low end of bits_: fill adds whole bytes above them, peek looks and drop
 * shifts them out. Call fill before peek.
 */
#include "core/zip/detail/bit_reader.hpp"

#include "core/zip/detail/errors.hpp"

namespace ruvo::core::zip::detail {

Result<void> BitReader::fill(int count) {
    while (available_ < count) {
        if (chunk_.empty() && padding_ == 0) {
            auto next = input_.next();
            if (!next) return fail(next.error());
            chunk_ = *next;
        }
        std::uint64_t byte = 0;
        // An empty chunk from input_ means the end; from then on padding_ is nonzero and input_ is
        // not asked again.
        if (chunk_.empty()) {
            padding_ += 8;
        } else {
            byte = static_cast<unsigned char>(chunk_.front());
            chunk_ = chunk_.subspan(1);
        }
        bits_ |= byte << available_;
        available_ += 8;
    }
    return {};
}

Result<void> BitReader::drop(int count) {
    // With 16 bits available and 8 of them padding, dropping 9 fails. Padding is therefore never
    // consumed and padding_ needs no decrease.
    if (count > available_ - padding_) {
        return fail(damaged_entry(entry_name(), "ends before its compressed data is complete"));
    }
    bits_ >>= count;
    available_ -= count;
    return {};
}

Result<std::uint32_t> BitReader::take(int count) {
    if (count == 0) return 0u;
    if (auto filled = fill(count); !filled) return fail(filled.error());
    const std::uint32_t value = peek(count);
    if (auto dropped = drop(count); !dropped) return fail(dropped.error());
    return value;
}

}  // namespace ruvo::core::zip::detail
