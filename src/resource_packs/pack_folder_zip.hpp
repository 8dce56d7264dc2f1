#pragma once
// Packs a pack folder into a zip archive: one entry per file in byte order of the names, no
// folder entries, deflate 6, one time for all entries. Used by the export, and by the
// conversion, which also rewrites the root pack.mcmeta on the way.

#include <cstdint>
#include <filesystem>

#include "core/result.hpp"

namespace ruvo::resource_packs {

// Writes the archive at `destination` (its parent folders created first). With `rewrite` on,
// the root pack.mcmeta declares `target_format`. A failure once the destination was created
// leaves it as far as it was written.
Result<void> zip_pack_folder(const std::filesystem::path& folder, const std::filesystem::path& destination,
                             bool rewrite, std::int32_t target_format);

}  // namespace ruvo::resource_packs
