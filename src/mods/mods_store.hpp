#pragma once
// The modpack store modpacks.json in the app data folder: loaded whole, repaired and migrated on
// every load (written only when something changed), saved whole and atomically. Nothing is
// cached between calls. Callers that load, change and save hold MODS_STORE_LOCK throughout.

#include <filesystem>
#include <mutex>
#include <string_view>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "mods/modpack_records.hpp"

namespace ruvo::mods {

inline constexpr std::string_view mods_store_file_name = "modpacks.json";

// Serialises every load-change-save of the store in this process; list_modpacks and
// save_mods_store never take it themselves.
extern std::mutex MODS_STORE_LOCK;

std::filesystem::path mods_store_path(const core::AppHandle& app);

// The store; a missing file gets the default store written. A file that cannot be read or is
// not UTF-8 fails and is left alone; one that does not parse is set aside first (and the load
// fails, naming the file, when that is not possible), then replaced by the defaults.
Result<ModsStore> list_modpacks(const core::AppHandle& app);
Result<void> save_mods_store(const core::AppHandle& app, const ModsStore& store);

// The migrations and repairs of a readable store; true when the file needs writing.
bool migrate_mods_store(ModsStore& store, bool had_explicit_flag);

// While the player has chosen no modpack, makes the automatic default of the version active.
Result<ModsStore> sync_implicit_default_modpack(const core::AppHandle& app, std::string_view mc_version);

}  // namespace ruvo::mods
