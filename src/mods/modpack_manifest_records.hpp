#pragma once
// The two manifests of published modpack archives as they are read: "modrinth.index.json" of a
// Modrinth pack and "manifest.json" of a CurseForge pack. Keys are exact, unlisted keys are
// skipped, a listed key given twice is refused (the "hashes" and "dependencies" maps keep the
// last value instead), and each record may also come as an array of its values in order.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/schema.hpp"
#include "core/result.hpp"

namespace ruvo::mods {

inline constexpr std::string_view modrinth_index_member = "modrinth.index.json";
inline constexpr std::string_view curseforge_manifest_member = "manifest.json";

struct MrEnv {
    std::string client;
};

constexpr auto json_fields(json::For<MrEnv>) {
    return json::record<MrEnv>("MrEnv", json::field("client", &MrEnv::client).or_empty());
}

struct MrIndexFile {
    std::string path;
    std::map<std::string, std::string> hashes;  // algorithm name to digest
    std::optional<MrEnv> env;                   // null reads as absent
    std::vector<std::string> downloads;
};

constexpr auto json_fields(json::For<MrIndexFile>) {
    return json::record<MrIndexFile>("MrIndexFile", json::field("path", &MrIndexFile::path),
                                     json::field("hashes", &MrIndexFile::hashes).or_empty(),
                                     json::field("env", &MrIndexFile::env),
                                     json::field("downloads", &MrIndexFile::downloads).or_empty());
}

struct MrIndex {
    std::string name;
    std::string version_id;
    std::vector<MrIndexFile> files;
    std::map<std::string, std::string> dependencies;
};

constexpr auto json_fields(json::For<MrIndex>) {
    return json::record<MrIndex>("MrIndex", json::field("name", &MrIndex::name).or_empty(),
                                 json::field("versionId", &MrIndex::version_id).or_empty(),
                                 json::field("files", &MrIndex::files).or_empty(),
                                 json::field("dependencies", &MrIndex::dependencies).or_empty());
}

struct CfManifestLoader {
    std::string id;  // loader and version, "forge-47.2.0"
    bool primary = false;
};

constexpr auto json_fields(json::For<CfManifestLoader>) {
    return json::record<CfManifestLoader>("CfManifestLoader", json::field("id", &CfManifestLoader::id).or_empty(),
                                          json::field("primary", &CfManifestLoader::primary).or_value(false));
}

struct CfManifestMinecraft {
    std::string version;
    std::vector<CfManifestLoader> mod_loaders;
};

constexpr auto json_fields(json::For<CfManifestMinecraft>) {
    return json::record<CfManifestMinecraft>("CfManifestMinecraft",
                                             json::field("version", &CfManifestMinecraft::version).or_empty(),
                                             json::field("modLoaders", &CfManifestMinecraft::mod_loaders).or_empty());
}

// Whole numbers only: a fraction or an exponent, even of whole value, is refused.
struct CfManifestEntry {
    std::uint64_t project_id = 0;
    std::uint64_t file_id = 0;
    bool required = true;
};

constexpr auto json_fields(json::For<CfManifestEntry>) {
    return json::record<CfManifestEntry>("CfManifestEntry", json::field("projectID", &CfManifestEntry::project_id),
                                         json::field("fileID", &CfManifestEntry::file_id),
                                         json::field("required", &CfManifestEntry::required).or_value(true));
}

struct CfManifest {
    std::string name;
    std::string version;
    std::optional<CfManifestMinecraft> minecraft;  // null reads as absent
    std::vector<CfManifestEntry> files;
};

constexpr auto json_fields(json::For<CfManifest>) {
    // The array form must hold the "minecraft" place, null or not.
    return json::record<CfManifest>("CfManifest", json::field("name", &CfManifest::name).or_empty(),
                                    json::field("version", &CfManifest::version).or_empty(),
                                    json::field("minecraft", &CfManifest::minecraft).required_by_position(),
                                    json::field("files", &CfManifest::files).or_empty());
}

// One document each; only JSON white space may stand around the value (no byte-order mark).
// Faults read as the reader words them, with line and column.
Result<MrIndex> read_modrinth_index(std::string_view text);
Result<CfManifest> read_curseforge_manifest(std::string_view text);

}  // namespace ruvo::mods
