#pragma once
// Whole replacement of a server file: readers see the old content or the new, never a part.

#include <filesystem>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::server {

inline constexpr std::string_view invalid_server_path_text = "Invalid server path.";

// Writes `bytes` through a new temporary file ".ruvo-write-<64 hex digits>" in the target's
// folder (created with its missing parents), flushed and renamed over the target. A path with
// no parent folder gives "Invalid server path." and touches nothing. On failure the old
// content stays and the temporary file is removed; created folders stay.
Result<void> write_server_file_atomic(const std::filesystem::path& path, std::string_view bytes);

}  // namespace ruvo::server
