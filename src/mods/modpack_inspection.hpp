#pragma once
// What a modpack archive holds, told from its manifest: format, name and version, the Minecraft
// version, the loader and the files to fetch. One answer for both manifest formats.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/schema.hpp"
#include "core/result.hpp"

namespace ruvo::mods {

// A Modrinth file the pack wants in its mods folder.
struct MrDownloadFile {
    std::string path;  // as the index writes it, backslashes kept
    std::string sha1;
    std::vector<std::string> downloads;
};

constexpr auto json_fields(json::For<MrDownloadFile>) {
    return json::record<MrDownloadFile>("MrDownloadFile", json::field("path", &MrDownloadFile::path),
                                        json::field("sha1", &MrDownloadFile::sha1),
                                        json::field("downloads", &MrDownloadFile::downloads));
}

// A CurseForge file entry as the answer writes it (the manifest spells the keys otherwise).
struct CfInspectionFile {
    std::uint64_t project_id = 0;
    std::uint64_t file_id = 0;
    bool required = true;
};

constexpr auto json_fields(json::For<CfInspectionFile>) {
    return json::record<CfInspectionFile>("CfInspectionFile", json::field("project_id", &CfInspectionFile::project_id),
                                          json::field("file_id", &CfInspectionFile::file_id),
                                          json::field("required", &CfInspectionFile::required));
}

struct ModpackInspection {
    std::string format;  // "modrinth" or "curseforge"
    std::string name;
    std::string version;
    std::optional<std::string> minecraft;
    std::optional<std::string> loader;  // "neoforge", "forge", "fabric" or "quilt"
    std::vector<MrDownloadFile> modrinth_files;
    std::vector<CfInspectionFile> curseforge_files;
    std::uint64_t skipped_files = 0;
};

constexpr auto json_fields(json::For<ModpackInspection>) {
    return json::record<ModpackInspection>(
        "ModpackInspection", json::field("format", &ModpackInspection::format),
        json::field("name", &ModpackInspection::name), json::field("version", &ModpackInspection::version),
        json::field("minecraft", &ModpackInspection::minecraft), json::field("loader", &ModpackInspection::loader),
        json::field("modrinth_files", &ModpackInspection::modrinth_files),
        json::field("curseforge_files", &ModpackInspection::curseforge_files),
        json::field("skipped_files", &ModpackInspection::skipped_files));
}

// From the bytes of "modrinth.index.json"; a fault reads "modrinth.index.json: {reason}".
// Takes a file for the client that has a SHA-1 and is a jar under "mods/" whose path stays
// inside the pack's folder; every other file is counted as skipped.
Result<ModpackInspection> mrpack_loader_from_dependencies(std::string_view bytes);

// From the bytes of "manifest.json"; a fault reads "manifest.json: {reason}". Every file entry
// is answered.
Result<ModpackInspection> cf_loader_from_mod_loaders(std::string_view bytes);

// The answer as compact JSON, keys in declared order, absent texts as null.
std::string write_modpack_inspection(const ModpackInspection& inspection);

}  // namespace ruvo::mods
