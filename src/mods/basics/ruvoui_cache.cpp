/*
 * Joins one fixed folder name onto the app data folder's path.
 */
#include "mods/basics/ruvoui_cache.hpp"

#include "core/folders.hpp"

namespace ruvo::mods {

std::filesystem::path ruvoui_cache_dir(const core::AppHandle* app) {
    return core::app_data_folder(app) / "ruvoui-cache";
}

}  // namespace ruvo::mods
