#pragma once
// Finds a hash key and displacement pairs that give every key a slot of its own under the
// table's lookup (hash, displace, compress), with one pair for every five keys.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "config/perfect_hash.hpp"
#include "core/result.hpp"

namespace ruvo::asset_table {

struct Displacements {
    std::uint64_t key = 0;
    std::vector<config::DisplacementPair> pairs;
    std::vector<std::size_t> slots;  // slot of each input key
};

// Deterministic: the same keys always give the same result. Keys must be distinct.
Result<Displacements> find_displacements(std::span<const std::string> keys);

}  // namespace ruvo::asset_table
