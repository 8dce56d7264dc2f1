/*
 * Reduces a Modrinth index or a CurseForge manifest to one shared answer that can be written as
 * JSON. Each format has its own entry point, which parses the bytes, picks the loader and fills
 * its own file list, leaving the other list empty. Modrinth files pass through a filter and the
 * refused ones are counted, while CurseForge entries are copied unfiltered.
 */
#include "mods/modpack_inspection.hpp"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "core/json/json.hpp"
#include "core/paths.hpp"
#include "core/text/utf8.hpp"
#include "mods/modpack_manifest_records.hpp"

namespace ruvo::mods {

namespace modpack_inspection_detail {

// In order of precedence; the loader is the key without "-loader".
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> modrinth_loader_keys{{
    {"neoforge", "neoforge"},
    {"forge", "forge"},
    {"fabric-loader", "fabric"},
    {"quilt-loader", "quilt"},
}};

// Matched against the start of the id, so "neoforge-21.1.0" cannot pass for "forge", which it only
// contains further in.
constexpr std::array<std::string_view, 4> curseforge_loader_prefixes{"neoforge", "forge", "fabric", "quilt"};

// Walks the table rather than the pack's map, so the table's order decides when a pack lists
// several loaders.
std::optional<std::string> modrinth_loader(const std::map<std::string, std::string>& dependencies) {
    for (const auto& [key, loader] : modrinth_loader_keys) {
        if (dependencies.contains(std::string(key))) return std::string(loader);
    }
    return std::nullopt;
}

std::optional<std::string> lookup(const std::map<std::string, std::string>& map, std::string_view key) {
    const auto found = map.find(std::string(key));
    if (found == map.end()) return std::nullopt;
    return found->second;
}

// Works on its own copy, so the caller's path keeps its backslashes: "mods\a.jar" is accepted and
// still reported in that form. Case matters, so "mods/a.JAR" is refused.
bool is_jar_under_mods(std::string path) {
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path.starts_with("mods/") && path.ends_with(".jar");
}

// A path that climbs out, starts at a root or names a drive would land the file outside the
// pack's folder: such an entry is no mod to fetch.
bool stays_inside_pack(std::string_view path) {
    return core::join_safe_relative_path("pack", path).has_value();
}

// A file without an env counts as one for the client, and so does any client value other than
// "unsupported", the empty one included.
bool runs_on_client(const std::optional<MrEnv>& env) { return !env || env->client != "unsupported"; }

// All checks come before the moves, so a refused file is left untouched. An accepted one gives up
// its path and downloads and must not be read again.
std::optional<MrDownloadFile> taken_file(MrIndexFile& file) {
    if (!runs_on_client(file.env)) return std::nullopt;
    auto sha1 = lookup(file.hashes, "sha1");
    if (!sha1) return std::nullopt;
    if (!is_jar_under_mods(file.path) || !stays_inside_pack(file.path)) return std::nullopt;
    return MrDownloadFile{std::move(file.path), std::move(*sha1), std::move(file.downloads)};
}

// The chosen entry (the first primary one, else the first) alone decides.
std::optional<std::string> curseforge_loader(const std::vector<CfManifestLoader>& loaders) {
    if (loaders.empty()) return std::nullopt;
    const CfManifestLoader* chosen = &loaders.front();
    for (const CfManifestLoader& loader : loaders) {
        if (loader.primary) {
            chosen = &loader;
            break;
        }
    }
    // Lower-casing lets "Forge-47.2.0" match "forge". An id that matches no prefix answers
    // nothing, even if another entry of the list would match.
    const std::string id = core::to_lower_ascii(chosen->id);
    for (std::string_view prefix : curseforge_loader_prefixes) {
        if (id.starts_with(prefix)) return std::string(prefix);
    }
    return std::nullopt;
}

}  // namespace modpack_inspection_detail

Result<ModpackInspection> mrpack_loader_from_dependencies(std::string_view bytes) {
    namespace detail = modpack_inspection_detail;
    auto index = read_modrinth_index(bytes);
    if (!index) return fail(fmt::format("{}: {}", modrinth_index_member, index.error()));
    ModpackInspection answer{.format = "modrinth",
                             .name = std::move(index->name),
                             .version = std::move(index->version_id),
                             .minecraft = detail::lookup(index->dependencies, "minecraft"),
                             .loader = detail::modrinth_loader(index->dependencies)};
    // Taken by non-const reference because taken_file moves strings out of it. Accepted and
    // skipped files together add up to the index's file count.
    for (MrIndexFile& file : index->files) {
        if (auto taken = detail::taken_file(file)) {
            answer.modrinth_files.push_back(std::move(*taken));
        } else {
            ++answer.skipped_files;
        }
    }
    return answer;
}

Result<ModpackInspection> cf_loader_from_mod_loaders(std::string_view bytes) {
    auto manifest = read_curseforge_manifest(bytes);
    if (!manifest) return fail(fmt::format("{}: {}", curseforge_manifest_member, manifest.error()));
    ModpackInspection answer{.format = "curseforge", .name = std::move(manifest->name), .version = std::move(manifest->version)};
    if (manifest->minecraft) {
        // An empty version stays absent, so the answer carries null instead of an empty text.
        // Without a "minecraft" object both version and loader stay absent.
        if (!manifest->minecraft->version.empty()) answer.minecraft = std::move(manifest->minecraft->version);
        answer.loader = modpack_inspection_detail::curseforge_loader(manifest->minecraft->mod_loaders);
    }
    for (const CfManifestEntry& entry : manifest->files) {
        answer.curseforge_files.push_back({entry.project_id, entry.file_id, entry.required});
    }
    return answer;
}

std::string write_modpack_inspection(const ModpackInspection& inspection) {
    return json::write_record_compact(inspection);
}

}  // namespace ruvo::mods
