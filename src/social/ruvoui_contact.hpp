#pragma once
// When the in-game interface mod last reached the launcher.

#include <atomic>
#include <cstdint>

namespace ruvo::social {

// Milliseconds since the Unix epoch of the mod's last request; 0 means no contact since the
// last game ended. Read and written without a lock.
extern std::atomic<std::uint64_t> RUVOUI_LAST_SEEN_MS;

}  // namespace ruvo::social
