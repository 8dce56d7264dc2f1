/*
 * Turns a key into a table slot: slot_hash cuts its SipHash into three numbers, which
 * displaced_slot mixes with one displacement pair.
 */
#include "config/perfect_hash.hpp"

#include "config/siphash.hpp"

namespace ruvo::config {

SlotHash slot_hash(std::uint64_t map_key, std::string_view key) {
    const auto [h1, h2] = siphash13_128(0, map_key, key);
    return {static_cast<std::uint32_t>(h1 >> 32), static_cast<std::uint32_t>(h1), static_cast<std::uint32_t>(h2)};
}

std::size_t displaced_slot(const SlotHash& hash, std::span<const DisplacementPair> pairs,
                           std::size_t entry_count) {
    const DisplacementPair& pair = pairs[hash.g % pairs.size()];
    // 32-bit wrapping arithmetic first, then the modulus.
    const std::uint32_t mixed = pair.d2 + hash.f1 * pair.d1 + hash.f2;
    // With pair {2, 3}, f1 = 5 and f2 = 1, mixed is 3 + 10 + 1 = 14: slot 4 of 10.
    return mixed % entry_count;
}

}  // namespace ruvo::config
