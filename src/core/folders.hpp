#pragma once
// The launcher's well-known folders, and the renames that carry folders of earlier releases over
// to their current names. A rename happens only where the old folder exists and nothing stands
// at the new name; nothing is ever merged, copied or deleted.

#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

namespace ruvo::core {

class AppHandle;

inline constexpr std::string_view app_folder_name = "RUVO";
inline constexpr std::string_view legacy_project_folder_name = "Vosmarel";
// The application identifier of an earlier release, which named its per-user folders.
inline constexpr std::string_view legacy_app_identifier = "com.vosmarel.launcher";

// The default game folder: %APPDATA%/.minecraft, else %USERPROFILE%/AppData/Roaming/.minecraft,
// else ~/.minecraft, else the relative ".minecraft". Builds the path only.
std::filesystem::path minecraft_dir();

// The application data folder: <app data>/RUVO, else the relative "ruvo-data".
std::filesystem::path ruvo_data_dir();

// The shell's per-user app data folder when there is a handle that resolves it, else
// ruvo_data_dir(). The stores of instances and accounts live here.
std::filesystem::path app_data_folder(const AppHandle* app);

// Renames old_dir to new_dir when old_dir is a folder and nothing is at new_dir. A failure is
// printed to standard error and otherwise ignored.
void rename_legacy_dir(const std::filesystem::path& old_dir, const std::filesystem::path& new_dir);

using FolderRename = std::pair<std::filesystem::path, std::filesystem::path>;  // old, new

// The start-up renames under one per-user folder, in the order they are tried.
std::vector<FolderRename> legacy_app_data_renames(const std::filesystem::path& base,
                                                  bool with_project_folder);

// The start-up renames under the app data and the local app data folder, once per process
// before anything else reads them.
void rename_legacy_data_folders();

// Carries <game dir>/vosmarel over to <game dir>/ruvo; callers then append "ruvo" themselves.
void migrate_legacy_launcher_dir(const std::filesystem::path& game_dir);

// <game dir>/.ruvo, after carrying a legacy <game dir>/.vosmarel over.
std::filesystem::path launcher_hidden_dir(const std::filesystem::path& game_dir);

}  // namespace ruvo::core
