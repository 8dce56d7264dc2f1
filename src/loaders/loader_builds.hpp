#pragma once
// The newest stable Forge or NeoForge build for a Minecraft version, found online, with the last
// one found kept on disk for launches while the loader services cannot be reached.

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/http/client.hpp"
#include "core/json/json.hpp"
#include "core/result.hpp"
#include "launch/basics/preparation.hpp"
#include "loaders/basics/mod_loader.hpp"
#include "versions/records/version.hpp"

namespace ruvo::loaders {

using versions::NeoForgeVersionList;

struct CachedBuild {
    std::string maven_version;  // Forge: "{minecraft}-{build}"; NeoForge: as listed
    std::string installer_url;
    bool operator==(const CachedBuild&) const = default;
};

constexpr auto json_fields(json::For<CachedBuild>) {
    return json::record<CachedBuild>("CachedBuild", json::field("maven_version", &CachedBuild::maven_version),
                                     json::field("installer_url", &CachedBuild::installer_url));
}

struct ForgePromotions {
    // "{minecraft}-recommended" / "{minecraft}-latest" -> build
    std::map<std::string, std::string> promos;
    bool operator==(const ForgePromotions&) const = default;
};

constexpr auto json_fields(json::For<ForgePromotions>) {
    return json::record<ForgePromotions>("ForgePromotions", json::field("promos", &ForgePromotions::promos).or_empty())
        .object_only();
}

// Nothing: the loader has no build for that Minecraft version.
using LoaderBuildAnswer = Result<std::optional<CachedBuild>>;

// Every request here is limited to 20 s as a whole.
inline constexpr std::chrono::seconds loader_metadata_time_limit{20};

// Addresses below the endpoints record's bases.
std::string forge_promotions_url();
std::string forge_installer_url(std::string_view maven_version);
std::string neoforge_versions_url(std::string_view minecraft_version);
std::string neoforge_installer_url(std::string_view minecraft_version, std::string_view version);

// GET of a maven versions listing; "{url}: {reason}" on any failure. Blocking; `stop` ends the
// transfer.
Result<NeoForgeVersionList> fetch_loader_metadata(const core::http::HttpClient& client, const std::string& url,
                                                  const launch::LaunchStop& stop = {});

// Recommended, else latest promotion.
LoaderBuildAnswer resolve_forge_build(const core::http::HttpClient& client, std::string_view minecraft_version,
                                      const launch::LaunchStop& stop = {});
// 1.20.1 from the legacy artifact, others by their version prefix (none: no request).
LoaderBuildAnswer resolve_neoforge_build(const core::http::HttpClient& client, std::string_view minecraft_version,
                                         const launch::LaunchStop& stop = {});
// Forge or NeoForge with the shared client; no build for fabric and vanilla.
LoaderBuildAnswer resolve_loader_build(ModLoader loader, std::string_view minecraft_version,
                                       const launch::LaunchStop& stop = {});

// "{folder}/{id}-{minecraft}.json" with "/" and "\" of the version as "_".
std::filesystem::path cached_build_path(const std::filesystem::path& folder, ModLoader loader,
                                        std::string_view minecraft_version);

// Online first, writing what it finds to `<app data>/loaders`; the cached build only when the
// online answer is an error (then that error, when no usable cached build exists).
LoaderBuildAnswer resolve_loader_build_cached(ModLoader loader, std::string_view minecraft_version,
                                              const std::filesystem::path& app_data, const launch::LaunchStop& stop = {});

}  // namespace ruvo::loaders
