#pragma once
// Flushes to the disk for the backup and restore steps that must survive a power loss in order.

#include <filesystem>

#include "core/result.hpp"

namespace ruvo::server {

// Reopens the file and flushes it.
Result<void> sync_file(const std::filesystem::path& file);
// Makes renames and removals in the folder durable; a folder that cannot be flushed is let be.
void sync_folder(const std::filesystem::path& folder);

}  // namespace ruvo::server
