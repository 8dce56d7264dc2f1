#pragma once
// The per-user folders the launcher's data lives in, named as on the system it was first written
// for. The Windows variables are honoured when set (tests and users may point them anywhere);
// otherwise the freedesktop (XDG) folders stand in.

#include <filesystem>
#include <optional>
#include <string>

namespace ruvo::platform {

// An environment variable as Unicode text: nothing when it is unset or not valid UTF-8.
std::optional<std::string> env_text(const char* name);

// A variable that names a folder: nothing when env_text gives nothing or an empty text.
std::optional<std::filesystem::path> env_folder(const char* name);

// $HOME when set to a non-empty text.
std::optional<std::filesystem::path> home_dir();

// %APPDATA% when set, else $XDG_DATA_HOME, else ~/.local/share: data that follows the user.
std::optional<std::filesystem::path> app_data_dir();

// %LOCALAPPDATA% when set, else $XDG_STATE_HOME, else ~/.local/state. The state folder rather
// than the cache folder, because what lives there (web view profile, logs) must not vanish
// when a cache is cleaned.
std::optional<std::filesystem::path> local_app_data_dir();

// $XDG_CONFIG_HOME, else ~/.config: the desktop's own settings (autostart entries) and what must
// live apart from the launcher's data folders, such as the data-protection key.
std::optional<std::filesystem::path> config_dir();

// %USERPROFILE% when set; there is no stand-in for it.
std::optional<std::filesystem::path> user_profile_dir();

}  // namespace ruvo::platform
