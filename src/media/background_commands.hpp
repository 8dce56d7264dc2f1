#pragma once
// What the front end does with the custom backgrounds: import (a picked file or dropped bytes),
// rename, delete and clear. Callers pass the launcher data folder and the video tools used for
// a video's accent colour.

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/app_handle.hpp"
#include "core/raw_request.hpp"
#include "core/result.hpp"
#include "desktop/video_tools.hpp"
#include "media/backgrounds.hpp"

namespace ruvo::media {

// Copies a file into the backgrounds folder under a fresh stored name.
Result<ImportedBackground> import_background_from_path(core::AppHandle& app, const std::filesystem::path& launcher_data_dir,
                                                       std::string_view source_path,
                                                       const std::optional<desktop::VideoTools>& tools);

// Stores the call's bytes under the name its "x-file-name" header carries (up to 2 GiB).
Result<ImportedBackground> import_background_bytes(core::AppHandle& app, const std::filesystem::path& launcher_data_dir,
                                                   const core::RawRequest& request,
                                                   const std::optional<desktop::VideoTools>& tools);

// The name as the user typed it, cleaned: no control or reserved characters, no white space or
// full stops at either end, at most 60 characters.
std::string clean_background_name(std::string_view typed);

// Gives a background a new name, keeping its time prefix and its extension.
Result<BackgroundFile> rename_background(core::AppHandle& app, const std::filesystem::path& launcher_data_dir,
                                         std::string_view path, std::string_view name);

// Deletes one file of the backgrounds folder; a folder there is left alone.
Result<void> delete_background(const std::filesystem::path& launcher_data_dir, std::string_view path);

// Deletes every file of the backgrounds folder, keeping its subfolders.
Result<void> clear_custom_background(const std::filesystem::path& launcher_data_dir);

}  // namespace ruvo::media
