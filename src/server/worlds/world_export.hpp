#pragma once
// A world saved as a new ZIP archive: the recognised content, in the plain game's layout where
// that can be done without loss, at the archive's root.

#include <filesystem>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::core::zip {
class Writer;
struct EntryOptions;
}  // namespace ruvo::core::zip

namespace ruvo::server {

inline constexpr std::uint64_t world_export_file_limit = 100000;
inline constexpr std::string_view export_exists_text = "Choose a new ZIP filename. Existing files are never overwritten.";

// The file work of an export; the caller holds the server's file guard.
Result<void> export_world_files(const std::filesystem::path& server_dir, std::string_view world_id,
                                const std::filesystem::path& destination);

// Packs `root` into a new archive at `destination`, which must not exist yet.
Result<void> write_world_zip(const std::filesystem::path& root, const std::filesystem::path& destination);

}  // namespace ruvo::server
