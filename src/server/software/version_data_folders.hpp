#pragma once
// The folders plugins and mods keep their own data in (plugins/<Name>/config.yml, permissions,
// homes): the live plugins and mods folders go into the version backup whole, so these are
// copied into the staged server first, or the new server would start without them.

#include <filesystem>

#include "core/result.hpp"

namespace ruvo::server::software {

inline constexpr std::string_view linked_data_folder_text = "Plugin and mod data folders cannot contain links.";

// Every folder directly in the live "plugins" and "mods", copied below the staged server's. The
// bounds of a world copy hold; links anywhere refuse the copy; files already staged stay.
Result<void> copy_extension_data_folders(const std::filesystem::path& server_dir,
                                         const std::filesystem::path& staged_dir);

}  // namespace ruvo::server::software
