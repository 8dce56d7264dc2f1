#pragma once
// The one-time carry-over of an earlier arrangement's game folder, "<app data>/minecraft": its
// option and server files and its worlds are copied into the active game directory, and the
// marker ".migrated-isolated-minecraft" in the app data folder keeps it from happening again.

#include <filesystem>
#include <string_view>

#include "core/app_handle.hpp"
#include "core/result.hpp"

namespace ruvo::launch {

inline constexpr std::string_view isolated_migration_marker = ".migrated-isolated-minecraft";

// Never fails; each failing step is skipped.
void migrate_isolated_game_dir(const core::AppHandle& app, const std::filesystem::path& game_dir);

// Copies the tree of `source` into `destination`; the first failure's text.
Result<void> copy_dir_recursive(const std::filesystem::path& source, const std::filesystem::path& destination);

}  // namespace ruvo::launch
