#pragma once
// The launcher's icon variant on its desktop entries (.desktop files) in the user's
// applications folder and on the desktop. An entry is the launcher's when the program of its
// Exec line is this executable; every other entry is left alone.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace ruvo::desktop {

struct ShortcutIconPlaces {
    std::filesystem::path launcher_data_dir;              // holds the icon files and the marker
    std::vector<std::filesystem::path> shortcut_folders;  // looked through in order, top level only
    std::optional<std::filesystem::path> executable;      // none: this process's own
};

// The folders of the user's desktop entries: `data_home`/applications (else
// ~/.local/share/applications), then the desktop folder: XDG_DESKTOP_DIR from
// `config_home`/user-dirs.dirs (else ~/.config/user-dirs.dirs), else ~/Desktop.
std::vector<std::filesystem::path> user_shortcut_folders(const std::filesystem::path& home,
                                                         const std::optional<std::filesystem::path>& data_home,
                                                         const std::optional<std::filesystem::path>& config_home);

// The running executable (/proc/self/exe), or the system's error text.
Result<std::filesystem::path> current_executable();

// <data dir>/app-icon-<variant>.ico and <data dir>/app-icon-applied.txt.
std::filesystem::path app_icon_file(const std::filesystem::path& launcher_data_dir, std::string_view variant);
std::filesystem::path app_icon_marker_file(const std::filesystem::path& launcher_data_dir);

// Writes the variant's icon file (the PNG scaled to 256 x 256) and points the Icon of every
// launcher entry at it; then writes the marker "<variant>|<executable>". Does nothing when the
// icon file exists and the marker already says so. Fails only when the executable cannot be
// found or the icon cannot be made or written; a folder or an entry that cannot be read or
// written is passed over.
Result<void> update_shortcut_icons(std::string_view variant, std::string_view png, const ShortcutIconPlaces& places);

}  // namespace ruvo::desktop
