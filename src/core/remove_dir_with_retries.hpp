#pragma once
// Removal of a cache folder that another program may still hold open for a moment.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <system_error>

#include "core/result.hpp"

namespace ruvo::core {

// Removes one folder tree; the error of the removal, or none.
using TreeRemover = std::function<std::error_code(const std::filesystem::path&)>;

// Removes the tree at `path`, contents first; links inside it are removed as links, never
// entered. After a failed attempt n (from 1) the thread sleeps n × 250 ms, unless n is the last,
// which fails with "Could not delete cache folder ({path}): {error}". A path whose metadata can
// no longer be read after a failure counts as removed. 0 attempts removes nothing.
Result<void> remove_dir_with_retries(const std::filesystem::path& path, std::uint32_t attempts);

// The same with the removal of one attempt given (tests make it fail).
Result<void> remove_dir_with_retries(const std::filesystem::path& path, std::uint32_t attempts,
                                     const TreeRemover& remove_tree);

}  // namespace ruvo::core
