#pragma once
// A compile-time perfect hash map: one SipHash, one displacement pair and one slot per lookup,
// the stored key compared whole.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace ruvo::config {

struct DisplacementPair {
    std::uint32_t d1;
    std::uint32_t d2;
};

struct SlotHash {
    std::uint32_t g;   // picks the pair
    std::uint32_t f1;  // scaled by d1
    std::uint32_t f2;
};

// SipHash-1-3-128 of the key's bytes with k0 = 0 and k1 = the map's key.
SlotHash slot_hash(std::uint64_t map_key, std::string_view key);

// The slot that the pairs give a hash in a map of `entry_count` entries (pairs not empty).
std::size_t displaced_slot(const SlotHash& hash, std::span<const DisplacementPair> pairs,
                           std::size_t entry_count);

// `KeyMember` names the entry's key text (a std::string_view member).
template <class Entry, auto KeyMember>
struct PerfectHashMap {
    std::uint64_t key = 0;
    std::span<const DisplacementPair> pairs;
    std::span<const Entry> entries;  // slot order

    const Entry* find(std::string_view wanted) const {
        if (pairs.empty() || entries.empty()) return nullptr;
        const Entry& entry = entries[displaced_slot(slot_hash(key, wanted), pairs, entries.size())];
        return entry.*KeyMember == wanted ? &entry : nullptr;
    }
};

}  // namespace ruvo::config
