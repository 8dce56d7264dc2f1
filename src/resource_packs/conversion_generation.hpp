#pragma once
// The generation of resource-pack conversions: each run takes a new one, so a newer run, or a
// cancel, supersedes every run under way.

#include <atomic>
#include <cstdint>

namespace ruvo::resource_packs {

// 0 at start; only grows. Read and changed without a lock.
extern std::atomic<std::uint64_t> RESOURCE_PACK_CONVERSION_GENERATION;

// A run's own generation: the counter plus one, stored.
std::uint64_t begin_resource_pack_conversion();

// Whether a run of `generation` must stop: something moved the counter on since it began.
bool resource_pack_conversion_superseded(std::uint64_t generation);

// Moves the counter on without starting a run.
void supersede_resource_pack_conversions();

}  // namespace ruvo::resource_packs
