#pragma once
// settings.json in the launcher data folder of the active game directory: found afresh on every
// load, copied in from the legacy app data copy, moved aside when it does not parse, migrated,
// and written whole. Every load also rewrites the in-game interface transfer file.

#include <filesystem>

#include "core/app_handle.hpp"
#include "core/json_store.hpp"
#include "core/result.hpp"
#include "settings/settings.hpp"

namespace ruvo::settings {

// <launcher data folder>/settings.json.
std::filesystem::path settings_file_path(const core::AppHandle* app);

// Brings an old record up to date in place: revision 0 gets the reactive preset, "classic"
// becomes "color", "default.mp4" becomes "Galaxy.mp4", and the video switch follows the mode.
// Answers whether the revision was 0, the one change that is written back at once.
bool migrate_settings(Settings& settings);

// The current record; never fails. Defaults stand in for a missing file, one that does not
// parse (moved aside first) and one that cannot be read (left alone, and `savable` false).
core::LoadedStore<Settings> load_settings_store(core::AppHandle& app);
Settings load_settings(core::AppHandle& app);

// Creates the launcher data folder and writes the record through write_file_atomic.
Result<void> write_settings_file(core::AppHandle& app, const Settings& settings);

}  // namespace ruvo::settings
