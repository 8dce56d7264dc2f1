#pragma once
// The front end's two settings commands. The answer of get_settings is serialize_settings of
// the record; save_settings takes the record as settings_from_json_value read it.

#include <filesystem>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "settings/settings.hpp"

namespace ruvo::settings {

// Loads the settings and lets the pages read the background files through the asset protocol.
// Never fails.
Settings get_settings(core::AppHandle& app);

// Stores the record after the save rules, tells the presence thread about hide_presence, writes
// the settings and transfer files and applies autostart and the app icon. The first failing step
// answers its error and the later ones are skipped. A settings file that is there but could not
// be read is not written over.
Result<void> save_settings(core::AppHandle& app, Settings incoming);

// Whether the custom background of the settings may be opened to the pages when the folder
// listing failed: an existing regular file that really lies within the backgrounds folder.
bool may_allow_custom_background(const Settings& settings, const std::filesystem::path& backgrounds_dir);

}  // namespace ruvo::settings
