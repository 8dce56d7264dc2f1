#pragma once
// Throwing away what the launcher downloaded, unpacked or installed for launching, so that the
// next launch fetches it again: every launch cache at once, or one version's natives. Also used
// by modpack changes and crash fixes that need a clean start.

#include <optional>
#include <string>
#include <vector>

#include "core/app_handle.hpp"
#include "core/json/schema.hpp"
#include "core/result.hpp"
#include "versions/upkeep/cache_entry.hpp"

namespace ruvo::versions {

inline constexpr std::string_view no_version_selected_text = "No Minecraft version selected.";

struct ClearedCaches {
    std::vector<std::string> cleared;  // labels of what was removed, in the order of removal
    bool operator==(const ClearedCaches&) const = default;
};

constexpr auto json_fields(json::For<ClearedCaches>) {
    return json::record<ClearedCaches>("ClearedCaches", json::field("cleared", &ClearedCaches::cleared));
}

// Removes the launch caches of the active game directory and the app data folder, and of them
// only the folder of one version: `version_id` when it is not blank (used as given), else the
// settings' selected version. The mod installation cache is left behind empty. The first
// removal that fails ends the work with its text; what went before stays removed. Sends
// "launch-caches:cleared" on success.
Result<ClearedCaches> wipe_launch_caches(core::AppHandle& app, std::optional<std::string> version_id,
                                         const CacheRemoval& removal = {});

// Removes <app data>/natives/<id> for the trimmed `version_id`; fails when there is none.
Result<void> wipe_natives_cache(core::AppHandle& app, std::string_view version_id, const CacheRemoval& removal = {});

// Bodies of `clear_launch_caches` and `clear_natives_cache`.
Result<ClearedCaches> clear_launch_caches(core::AppHandle& app, std::optional<std::string> version_id);
Result<void> clear_natives_cache(core::AppHandle& app, std::string version_id);

}  // namespace ruvo::versions
