#pragma once
// Packs the user picks or drops, copied into the pack folder under a free name. A source is never
// changed or moved and an existing pack never overwritten; sources from the pack folder, the
// conversion store or the sandbox are refused. A copy is built under a hidden name and takes its
// own name only once complete, so a failed import leaves the pack folder as it was.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/raw_request.hpp"
#include "core/result.hpp"

namespace ruvo::resource_packs {

inline constexpr std::uint64_t max_dropped_pack_bytes = 512ULL * 1024 * 1024;

struct ImportFolders {
    std::filesystem::path pack_folder;
    std::filesystem::path store_root;
    std::filesystem::path sandbox_root;
};
ImportFolders import_folders(const std::filesystem::path& game_dir);

// Copies one picked zip file or pack folder into the pack folder; answers the name it got.
Result<std::string> import_one_pack(const ImportFolders& folders, const std::filesystem::path& source);

// Copies a folder tree; a link anywhere in it ends the copy with "Symlinks are not copied.".
Result<void> copy_pack_folder(const std::filesystem::path& source, const std::filesystem::path& destination);

// The checks on a dropped file before anything is written; answers the pack name it will have.
Result<std::string> checked_dropped_pack(const core::RawRequest& request,
                                         std::uint64_t max_bytes = max_dropped_pack_bytes);

// Writes dropped bytes into the pack folder through "<name>.zip.incoming"; answers the saved name.
Result<std::string> store_dropped_pack_file(const std::filesystem::path& pack_folder, std::string_view name,
                                            std::string_view bytes);

}  // namespace ruvo::resource_packs
