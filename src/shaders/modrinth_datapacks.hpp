#pragma once
// Datapacks from Modrinth: the search for one game version, the install of a given or the newest
// fitting release into a world, and the update check of the archives installed from there.
// Blocking: the bodies run on the blocking pool, one request at a time.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/http/client.hpp"
#include "core/json/schema.hpp"
#include "core/result.hpp"

namespace ruvo::shaders {

struct VersionFile {
    std::string url;
    std::uint64_t size = 0;
    bool primary = false;
    std::map<std::string, std::string> hashes;  // algorithm to hex digest
};

constexpr auto json_fields(json::For<VersionFile>) {
    return json::record<VersionFile>("VersionFile", json::field("url", &VersionFile::url),
                                     json::field("size", &VersionFile::size),
                                     json::field("primary", &VersionFile::primary),
                                     json::field("hashes", &VersionFile::hashes))
        .object_only();
}

// One Modrinth version as read here; other keys are skipped.
struct Version {
    std::string id;
    std::string project_id;
    std::string version_number;
    std::vector<std::string> loaders;
    std::vector<std::string> game_versions;
    std::vector<VersionFile> files;
};

constexpr auto json_fields(json::For<Version>) {
    return json::record<Version>("Version", json::field("id", &Version::id),
                                 json::field("project_id", &Version::project_id),
                                 json::field("version_number", &Version::version_number).or_empty(),
                                 json::field("loaders", &Version::loaders).or_empty(),
                                 json::field("game_versions", &Version::game_versions).or_empty(),
                                 json::field("files", &Version::files))
        .object_only();
}

struct DatapackUpdate {
    std::string project_id;
    std::string version_id;
    std::string version_number;

    bool operator==(const DatapackUpdate&) const = default;
};

constexpr auto json_fields(json::For<DatapackUpdate>) {
    return json::record<DatapackUpdate>("DatapackUpdate", json::field("project_id", &DatapackUpdate::project_id),
                                        json::field("version_id", &DatapackUpdate::version_id),
                                        json::field("version_number", &DatapackUpdate::version_number));
}

inline constexpr std::size_t max_update_lookups = 48;

// The search answer as Modrinth sent it, 20 hits from `offset`.
Result<nlohmann::ordered_json> search_modrinth_datapacks(std::string_view query, std::uint32_t offset,
                                                         std::string_view mc_version);

// The newest version Modrinth lists for datapacks on that game version; nothing when none.
Result<std::optional<Version>> latest_datapack_version(const core::http::HttpClient& client,
                                                       std::string_view project_id, std::string_view mc_version);

struct ModrinthInstall {
    std::string world;
    std::string project_id;
    std::string mc_version;
    std::optional<std::string> version_id;  // none: the newest fitting release
};

// Answers the managed file name of the installed archive.
Result<std::string> install_modrinth_datapack(const std::filesystem::path& game_dir, const ModrinthInstall& request);

Result<std::vector<DatapackUpdate>> modrinth_datapack_updates(const std::filesystem::path& game_dir,
                                                              std::string_view world, std::string_view mc_version);

// Command bodies, on the active game folder.
Result<nlohmann::ordered_json> client_datapack_search(std::string query, std::uint32_t offset, std::string mc_version);
Result<std::string> client_datapack_install(std::string world, std::string project_id, std::string mc_version,
                                            std::optional<std::string> version_id);
Result<std::vector<DatapackUpdate>> client_datapack_updates(std::string world, std::string mc_version);

}  // namespace ruvo::shaders
