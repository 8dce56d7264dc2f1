#pragma once
// The wall clock as milliseconds since the Unix epoch.

#include <chrono>
#include <cstdint>

namespace ruvo::core {

// Whole seconds times 1000 plus the whole milliseconds of the fraction; a clock that reads
// before the epoch gives 0.
inline std::uint64_t unix_time_ms() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

}  // namespace ruvo::core
