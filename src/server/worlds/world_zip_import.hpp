#pragma once
// Unpacks the one Java world of a ZIP archive the player picked into an empty staging folder,
// refusing anything unusual before or while it writes.

#include <filesystem>

#include "core/result.hpp"

namespace ruvo::server {

inline constexpr std::uint64_t world_zip_size_limit = 2147483648ULL;

// On failure, what was written stays in `destination`: its owner removes the staging folder.
Result<void> import_world_zip(const std::filesystem::path& archive, const std::filesystem::path& destination);

}  // namespace ruvo::server
