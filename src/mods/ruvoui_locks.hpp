#pragma once
// The installer's two process-wide lock tables: one lock per state key, one per mods folder.
// Entries are shared handles, so a waiter keeps its lock alive; the tables are never emptied.

#include <memory>
#include <string_view>

#include "core/async_lock.hpp"

namespace ruvo::mods {

// The lock of a state key, trimmed and ASCII lower-cased.
std::shared_ptr<core::AsyncLock> ruvoui_key_lock(std::string_view state_key);

// The lock of a mods folder, by its normalize_folder_key.
std::shared_ptr<core::AsyncLock> ruvoui_folder_lock(std::string_view folder_key);

}  // namespace ruvo::mods
