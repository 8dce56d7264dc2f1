#pragma once
// What was installed per state key: an entry of the app data folder's store and a marker in the
// mods folder, which travels with the folder. Reading never fails (a bad file is no record).
// Both files are replaced atomically, and the store's read-change-write runs under one
// process-wide mutex, so installs of different keys never lose each other's entries.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "mods/ruvoui_records.hpp"

namespace ruvo::core {
class AppHandle;
}

namespace ruvo::mods {

inline constexpr std::string_view ruvoui_marker_name = ".vosmarel-ruvoui.json";
inline constexpr std::string_view ruvoui_legacy_marker_name = ".ruvo-ruvoui.json";

// The marker's path; carries a marker of the older name over when only that one exists.
std::filesystem::path ruvoui_marker_path(const std::filesystem::path& mods_folder);

// The store's entry for the key, else the folder's marker, else none.
std::optional<RuvoUiInstallState> load_ruvoui_install_state(const core::AppHandle* app,
                                                            const std::filesystem::path& mods_folder,
                                                            std::string_view state_key);

// The marker first, then the store's entry under the record's `minecraft`.
Result<void> write_ruvoui_install_state(const core::AppHandle* app, const std::filesystem::path& mods_folder,
                                        const RuvoUiInstallState& record);

// Removes the marker and the key's entry; an unreadable store is left alone.
void remove_ruvoui_install_state(const core::AppHandle* app, const std::filesystem::path& mods_folder,
                                 std::string_view state_key);

// A downloaded file's size and digest against the request; `digest` is the one computed while
// the file streamed, else the file is read.
Result<void> verify_ruvoui_download(const std::filesystem::path& file, const RuvoUiExternalSpec& request,
                                    const std::optional<std::string>& digest);

// "2025-03-01T18:04:05Z": now, in whole seconds.
std::string utc_now_rfc3339();

}  // namespace ruvo::mods
