#pragma once
// Temporary names of downloads and extractions: "{stem}.part-{pid}-{n}" beside the destination,
// so that no two attempts of one process ever share a file.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace ruvo::versions {

// Process-wide; each use takes the current value and adds one in one step.
extern std::atomic<std::uint64_t> TEMP_NAME_COUNTER;

// `dest` with its extension replaced by "{kind}-{pid}-{n}" (n from TEMP_NAME_COUNTER): a name
// whose only dot is its first character, or that has none, gets ".{kind}-…" appended. So
// "1.20.1.json" becomes "1.20.1.part-4711-0" and a 40-digit asset name gets ".part-4711-1".
std::filesystem::path counted_temp_path(const std::filesystem::path& dest, std::string_view kind);

// Removes the counted temporaries of `dest` and `kind` that killed writers left beside it
// (those of live writers stay; core/dead_temporaries.hpp). Destinations of one stem share them.
void remove_dead_counted_temporaries(const std::filesystem::path& dest, std::string_view kind);

// The temporary file of one download attempt.
inline constexpr std::string_view download_temp_kind = "part";
inline std::filesystem::path download_temp_path(const std::filesystem::path& dest) {
    return counted_temp_path(dest, download_temp_kind);
}

}  // namespace ruvo::versions
