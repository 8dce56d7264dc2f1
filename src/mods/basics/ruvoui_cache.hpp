#pragma once
// Where the in-game interface mod's jars and version data are cached.

#include <filesystem>

namespace ruvo::core {
class AppHandle;
}

namespace ruvo::mods {

// <app data>/ruvoui-cache. Builds the path only; nothing is created.
std::filesystem::path ruvoui_cache_dir(const core::AppHandle* app);

}  // namespace ruvo::mods
