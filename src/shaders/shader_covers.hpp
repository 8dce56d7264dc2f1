#pragma once
// Covers from Modrinth for zip packs without a picture of their own: each pack is known by its
// SHA-1, looked up once, and its project's icon kept in <game dir>/.ruvo/shader-covers.json.
// Whatever goes wrong here only means fewer covers.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json/json.hpp"
#include "core/result.hpp"
#include "shaders/shader_pack_list.hpp"

namespace ruvo::shaders {

// SHA-1 → cover text, or null for a pack known to have no online cover. Members are only added.
struct CoverCache {
    std::map<std::string, std::optional<std::string>> entries;

    bool operator==(const CoverCache&) const = default;
};

constexpr auto json_fields(json::For<CoverCache>) {
    return json::record<CoverCache>("CoverCache", json::field("entries", &CoverCache::entries)).object_only();
}

struct VersionHit {
    std::string project_id;
};

constexpr auto json_fields(json::For<VersionHit>) {
    return json::record<VersionHit>("VersionHit", json::field("project_id", &VersionHit::project_id)).object_only();
}

struct ProjectHit {
    std::string id;
    std::optional<std::string> icon_url;
};

constexpr auto json_fields(json::For<ProjectHit>) {
    using json::field;
    return json::record<ProjectHit>("ProjectHit", field("id", &ProjectHit::id),
                                    field("icon_url", &ProjectHit::icon_url))
        .object_only();
}

// What one project's icon gave. A cover and "none" are final and cached; a failure is tried again.
struct IconOutcome {
    enum class Kind { cover, none, failed };
    Kind kind = Kind::failed;
    std::string cover;
};

std::filesystem::path shader_covers_path(const std::filesystem::path& game_dir);
// Empty for a missing, unreadable or malformed file.
CoverCache load_shader_covers(const std::filesystem::path& game_dir);
// Compact, through shader-covers.json.tmp; failures are ignored.
void save_shader_covers(const std::filesystem::path& game_dir, const CoverCache& cache);

// 40 lower-case hex characters, or nothing when the file cannot be read.
std::optional<std::string> shader_pack_sha1(const std::filesystem::path& file);

// The icon, only over https from the Modrinth file host.
std::pair<std::string, IconOutcome> fetch_project_cover(const ProjectHit& project);

// Fills null covers of zip packs from the cache, then from Modrinth in one version lookup and one
// project lookup, the icons fetched at the same time on threads of their own.
void refresh_shader_covers(const std::filesystem::path& game_dir, std::vector<ShaderPack>& packs);

Result<ShaderPackList> list_shader_packs_with_covers(const std::filesystem::path& game_dir);

}  // namespace ruvo::shaders
