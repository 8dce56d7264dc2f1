#pragma once
// What the cache and repair commands share: the app data folder they work in and the event that
// tells the pages the caches are gone.

#include <filesystem>
#include <string_view>

#include "core/app_handle.hpp"
#include "core/result.hpp"

namespace ruvo::versions {

inline constexpr std::string_view caches_cleared_event = "launch-caches:cleared";
inline constexpr std::string_view upkeep_app_data_missing_text = "The application data folder could not be found.";

// The shell's app data folder, which holds versions, libraries, assets, natives and runtime.
Result<std::filesystem::path> upkeep_app_data(const core::AppHandle& app);

// Sends caches_cleared_event with a null payload; a failure to send changes nothing.
void announce_caches_cleared(core::AppHandle& app);

}  // namespace ruvo::versions
