/*
 * Wraps two calls on the app handle so that its users share one error text and one event.
 */
#include "versions/upkeep/upkeep_folders.hpp"

namespace ruvo::versions {

Result<std::filesystem::path> upkeep_app_data(const core::AppHandle& app) {
    auto folder = app.app_data_dir();
    if (!folder) return fail(std::string(upkeep_app_data_missing_text));
    return std::move(*folder);
}

void announce_caches_cleared(core::AppHandle& app) { (void)app.emit(caches_cleared_event, "null"); }

}  // namespace ruvo::versions
