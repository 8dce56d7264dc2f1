#pragma once
// Repair of one installed game version: its game files and natives go, with those of every
// version built on it (loader versions), its mod installations and the Fabric cache; broken
// asset objects and its asset index go too, and on request the GPU shader caches are emptied.
// The next launch downloads and unpacks everything again.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_handle.hpp"
#include "core/json/schema.hpp"
#include "core/result.hpp"
#include "versions/upkeep/cache_entry.hpp"

namespace ruvo::versions {

inline constexpr std::string_view invalid_version_text = "Invalid Minecraft version.";

struct CacheClearResult {
    std::vector<std::string> cleared;  // labels of what was removed, in the order of removal
    std::uint64_t broken_assets = 0;   // asset objects deleted because they failed their digest
    std::uint64_t shader_caches = 0;   // shader cache folders something was removed from
    bool operator==(const CacheClearResult&) const = default;
};

constexpr auto json_fields(json::For<CacheClearResult>) {
    using R = CacheClearResult;
    return json::record<R>("CacheClearResult", json::field("cleared", &R::cleared),
                           json::field("broken_assets", &R::broken_assets),
                           json::field("shader_caches", &R::shader_caches));
}

// 1 to 80 bytes of ASCII letters, digits and "+-._", and a safe file name.
bool is_valid_version_id(std::string_view id);

// Whether the folder `name` in `versions` holds a version built on `id`: a valid version id other
// than `id` that begins with "{id}-", or whose record's "inheritsFrom" is exactly `id`.
bool is_dependent_version(const std::filesystem::path& versions, std::string_view id, std::string_view name);

struct RepairOptions {
    CacheRemoval removal;
    std::vector<std::filesystem::path> shader_cache_folders = {};  // used when the call asks for them
};

// The repair of the trimmed `version_id`; sends "launch-caches:cleared" on success. The first
// removal that fails ends it with its text; what went before stays removed.
Result<CacheClearResult> reinstall_version_files(core::AppHandle& app, std::string_view version_id,
                                                 bool clear_shader_caches, const RepairOptions& options);

// Body of `reinstall_version`.
Result<CacheClearResult> reinstall_version(core::AppHandle& app, std::string version_id, bool clear_shader_caches);

}  // namespace ruvo::versions
