/*
 * Builds a perfect hash: as many slots as keys, and one key in each. A candidate hash key spreads
 * the strings over buckets, and for each bucket a displacement pair is searched that moves its
 * members to free slots. If one bucket finds no pair, the whole attempt is dropped and the next
 * candidate starts afresh.
 */
#include "displacement_search.hpp"

#include <algorithm>
#include <numeric>
#include <optional>
#include <set>

namespace ruvo::asset_table {
namespace {

using config::DisplacementPair;
using config::SlotHash;

constexpr std::size_t keys_per_pair = 5;
constexpr int key_attempts = 1000;

// Candidate hash keys: a fixed splitmix64 sequence, so builds are reproducible.
std::uint64_t splitmix64(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// A pair under which every key of the bucket lands in a free slot, distinct from the others.
std::optional<DisplacementPair> place_bucket(const std::vector<std::size_t>& bucket, const std::vector<SlotHash>& hashes,
                                             std::vector<bool>& taken, std::vector<std::size_t>& slots) {
    const auto n = static_cast<std::uint32_t>(taken.size());
    std::vector<std::size_t> trial(bucket.size());
    // Tries up to n * n pairs, so 100 keys mean at most 10,000 per bucket.
    for (std::uint32_t d1 = 0; d1 < n; ++d1) {
        for (std::uint32_t d2 = 0; d2 < n; ++d2) {
            const DisplacementPair pair{d1, d2};
            bool fits = true;
            for (std::size_t i = 0; i < bucket.size() && fits; ++i) {
                trial[i] = config::displaced_slot(hashes[bucket[i]], std::span(&pair, 1), n);
                // Only the first i entries are compared; the later ones are left over from the
                // previous pair.
                fits = !taken[trial[i]] && std::find(trial.begin(), trial.begin() + static_cast<std::ptrdiff_t>(i),
                                                     trial[i]) == trial.begin() + static_cast<std::ptrdiff_t>(i);
            }
            if (!fits) continue;
            // Slots are claimed only once the whole bucket fits, so a rejected pair leaves no
            // trace.
            for (std::size_t i = 0; i < bucket.size(); ++i) {
                taken[trial[i]] = true;
                slots[bucket[i]] = trial[i];
            }
            return pair;
        }
    }
    return std::nullopt;
}

std::optional<Displacements> try_key(std::uint64_t key, std::span<const std::string> keys) {
    // Rounds up: 11 keys give (11 + 4) / 5 = 3 pairs. Without keys there are no pairs, and the
    // modulo below is never reached.
    const std::size_t pair_count = (keys.size() + keys_per_pair - 1) / keys_per_pair;
    std::vector<SlotHash> hashes;
    for (const auto& text : keys) hashes.push_back(config::slot_hash(key, text));
    std::vector<std::vector<std::size_t>> buckets(pair_count);
    for (std::size_t i = 0; i < keys.size(); ++i) buckets[hashes[i].g % pair_count].push_back(i);
    std::vector<std::size_t> order(pair_count);
    std::iota(order.begin(), order.end(), 0);
    // The fullest buckets first, while most slots are free.
    std::ranges::stable_sort(order, std::greater{}, [&](std::size_t b) { return buckets[b].size(); });
    Displacements result{key, std::vector<DisplacementPair>(pair_count, {0, 0}), std::vector<std::size_t>(keys.size())};
    std::vector<bool> taken(keys.size(), false);
    for (const auto b : order) {
        if (buckets[b].empty()) continue;
        const auto pair = place_bucket(buckets[b], hashes, taken, result.slots);
        if (!pair) return std::nullopt;
        result.pairs[b] = *pair;
    }
    return result;
}

}  // namespace

Result<Displacements> find_displacements(std::span<const std::string> keys) {
    // Equal strings hash alike under every key, so no attempt could separate them.
    if (std::set<std::string>(keys.begin(), keys.end()).size() != keys.size()) {
        return fail("the keys of a perfect hash map must be distinct");
    }
    // Carried from one attempt to the next, so each gets a new key.
    std::uint64_t state = 0x52555f4153534554ULL;
    for (int attempt = 0; attempt < key_attempts; ++attempt) {
        if (auto found = try_key(splitmix64(state), keys)) return std::move(*found);
    }
    return fail("no hash key gives every asset a slot of its own");
}

}  // namespace ruvo::asset_table
