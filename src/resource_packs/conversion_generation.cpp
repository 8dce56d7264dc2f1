/*
 * Numbers conversion runs from one atomic counter; a run stays current only while its number is
 * the latest.
 */
#include "resource_packs/conversion_generation.hpp"

namespace ruvo::resource_packs {

std::atomic<std::uint64_t> RESOURCE_PACK_CONVERSION_GENERATION{0};

// fetch_add returns the old value, so the first run gets 1.
std::uint64_t begin_resource_pack_conversion() { return RESOURCE_PACK_CONVERSION_GENERATION.fetch_add(1) + 1; }

bool resource_pack_conversion_superseded(std::uint64_t generation) {
    return RESOURCE_PACK_CONVERSION_GENERATION.load() != generation;
}

void supersede_resource_pack_conversions() { RESOURCE_PACK_CONVERSION_GENERATION.fetch_add(1); }

}  // namespace ruvo::resource_packs
