/*
 * Turns a Minecraft version into an installer address: it fetches a listing, drops versions that
 * cannot name files, picks one and builds the address from it. Forge picks by promotion name,
 * NeoForge by version prefix and numeric order. Answers have three states that callers must keep
 * apart: an error, a success without a build, and a build. The cached lookup wraps the online one,
 * storing each build found and turning to the stored file only after an error that is not a
 * cancel.
 */
#include "loaders/loader_builds.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "core/atomic_file.hpp"
#include "core/http/clients.hpp"
#include "core/http/endpoints.hpp"
#include "core/read_file.hpp"
#include "loaders/loader_versions.hpp"

namespace ruvo::loaders {

namespace loader_builds_detail {

constexpr std::string_view neoforge_legacy_minecraft = "1.20.1";

// Decides the artifact name in both NeoForge addresses and the version prefix in
// resolve_neoforge_build. These must agree, or the listing would be searched with a prefix that
// belongs to the other artifact.
bool is_legacy_neoforge(std::string_view minecraft_version) { return minecraft_version == neoforge_legacy_minecraft; }

// The body of a 2xx answer, or "{url}: {reason}".
Result<std::string> get_body(const core::http::HttpClient& client, const std::string& url,
                             const launch::LaunchStop& stop) {
    core::http::TransferOptions options;
    // Lets a stop end a transfer that is already running, not just keep the next one from
    // starting.
    options.cancel = stop.token();
    options.time_limit = std::chrono::duration_cast<std::chrono::milliseconds>(loader_metadata_time_limit);
    auto response = client.send(core::http::Request{.url = url}, options);
    if (!response) return fail(fmt::format("{}: {}", url, response.error()));
    // A response with an error status still counts as a successful send, so the status needs its
    // own check before the body is used.
    if (auto status = response->error_for_status(); !status) return fail(fmt::format("{}: {}", url, status.error()));
    return std::move(response->body);
}

// The promotion, unless its version could not name the installer's files safely.
std::optional<std::string> safe_promotion(const ForgePromotions& promotions, std::string_view minecraft_version,
                                          std::string_view kind) {
    // For 1.20.1 and "recommended" the key is "1.20.1-recommended"; if it maps to "47.2.0", the
    // result is "1.20.1-47.2.0".
    const auto found = promotions.promos.find(fmt::format("{}-{}", minecraft_version, kind));
    if (found == promotions.promos.end()) return std::nullopt;
    std::string maven_version = fmt::format("{}-{}", minecraft_version, found->second);
    // An unsafe version counts as absent, so resolve_forge_build goes on from the recommended
    // promotion to the latest one.
    if (!is_safe_loader_version(maven_version)) return std::nullopt;
    return maven_version;
}

// Runs before the choice is made, so that an unusable newest version gives way to the next one
// instead of leaving the caller without a build.
std::vector<std::string> safe_versions(std::vector<std::string> versions) {
    std::erase_if(versions, [](const std::string& version) { return !is_safe_loader_version(version); });
    return versions;
}

std::optional<CachedBuild> read_cached_build(const std::filesystem::path& file) {
    const auto bytes = core::read_file_bytes(file);
    if (!bytes) return std::nullopt;
    auto build = json::read_text<CachedBuild>(*bytes);
    // The file's content gets the same version check as an online answer, since the version goes
    // on to name files. A file that is unreadable, malformed or fails the check counts as no
    // cache.
    if (!build || !is_safe_loader_version(build->maven_version)) return std::nullopt;
    return std::move(*build);
}

// Failures are dropped on purpose: the caller already has its online answer, and a cache that
// cannot be written must not turn that into an error.
void write_cached_build(const std::filesystem::path& file, const CachedBuild& build) {
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    (void)core::write_file_atomic(file, json::write_record_compact(build));
}

}  // namespace loader_builds_detail

std::string forge_promotions_url() {
    return core::http::endpoints().forge_files + "/net/minecraftforge/forge/promotions_slim.json";
}

std::string forge_installer_url(std::string_view maven_version) {
    return fmt::format("{}/net/minecraftforge/forge/{}/forge-{}-installer.jar", core::http::endpoints().forge_maven,
                       maven_version, maven_version);
}

std::string neoforge_versions_url(std::string_view minecraft_version) {
    // The listing for 1.20.1 is under "forge", that for 1.21.1 under "neoforge".
    const char* artifact = loader_builds_detail::is_legacy_neoforge(minecraft_version) ? "forge" : "neoforge";
    return fmt::format("{}/api/maven/versions/releases/net/neoforged/{}", core::http::endpoints().neoforge_maven,
                       artifact);
}

std::string neoforge_installer_url(std::string_view minecraft_version, std::string_view version) {
    // For 1.20.1 the listed version already holds the Minecraft version: "1.20.1-47.1.100" gives
    // the file "forge-1.20.1-47.1.100-installer.jar" in the folder "forge/1.20.1-47.1.100".
    const char* artifact = loader_builds_detail::is_legacy_neoforge(minecraft_version) ? "forge" : "neoforge";
    return fmt::format("{}/releases/net/neoforged/{}/{}/{}-{}-installer.jar", core::http::endpoints().neoforge_maven,
                       artifact, version, artifact, version);
}

Result<NeoForgeVersionList> fetch_loader_metadata(const core::http::HttpClient& client, const std::string& url,
                                                  const launch::LaunchStop& stop) {
    auto body = loader_builds_detail::get_body(client, url, stop);
    // The error from get_body already starts with the address, so it passes through unchanged;
    // only the parse error below gets the address added.
    if (!body) return fail(std::move(body.error()));
    auto list = json::read_text<NeoForgeVersionList>(*body);
    if (!list) return fail(fmt::format("{}: {}", url, list.error()));
    return list;
}

LoaderBuildAnswer resolve_forge_build(const core::http::HttpClient& client, std::string_view minecraft_version,
                                      const launch::LaunchStop& stop) {
    namespace detail = loader_builds_detail;
    const std::string url = forge_promotions_url();
    auto body = detail::get_body(client, url, stop);
    if (!body) return fail(std::move(body.error()));
    auto promotions = json::read_text<ForgePromotions>(*body);
    if (!promotions) return fail(fmt::format("{}: {}", url, promotions.error()));
    auto maven_version = detail::safe_promotion(*promotions, minecraft_version, "recommended");
    if (!maven_version) maven_version = detail::safe_promotion(*promotions, minecraft_version, "latest");
    // An empty success, not an error: the service answered and has no usable promotion. The cached
    // lookup relies on this difference.
    if (!maven_version) return std::optional<CachedBuild>{};
    return CachedBuild{.maven_version = *maven_version, .installer_url = forge_installer_url(*maven_version)};
}

LoaderBuildAnswer resolve_neoforge_build(const core::http::HttpClient& client, std::string_view minecraft_version,
                                         const launch::LaunchStop& stop) {
    namespace detail = loader_builds_detail;
    std::optional<std::string> prefix;
    if (detail::is_legacy_neoforge(minecraft_version)) {
        // Legacy versions start with the whole Minecraft version, as in "1.20.1-47.1.100", so the
        // derived form "20.1." would match none of them.
        prefix = std::string(minecraft_version) + "-";
    } else {
        prefix = neoforge_version_prefix(minecraft_version);
        // A name that is not a dotted number, such as a snapshot's, has no prefix to search for,
        // so the answer is given without a request.
        if (!prefix) return std::optional<CachedBuild>{};
    }
    auto list = fetch_loader_metadata(client, neoforge_versions_url(minecraft_version), stop);
    if (!list) return fail(std::move(list.error()));
    // The unsafe versions go first, then the prefix narrows the list to this Minecraft version. A
    // prerelease is taken only when no stable version matches.
    const auto version = pick_latest_stable_version(detail::safe_versions(std::move(list->versions)), *prefix);
    if (!version) return std::optional<CachedBuild>{};
    return CachedBuild{.maven_version = *version, .installer_url = neoforge_installer_url(minecraft_version, *version)};
}

LoaderBuildAnswer resolve_loader_build(ModLoader loader, std::string_view minecraft_version,
                                       const launch::LaunchStop& stop) {
    const auto& client = core::http::shared_http_client();
    switch (loader) {
    case ModLoader::forge: return resolve_forge_build(client, minecraft_version, stop);
    case ModLoader::neoforge: return resolve_neoforge_build(client, minecraft_version, stop);
    case ModLoader::fabric:
    case ModLoader::vanilla: break;
    }
    return std::optional<CachedBuild>{};
}

std::filesystem::path cached_build_path(const std::filesystem::path& folder, ModLoader loader,
                                        std::string_view minecraft_version) {
    // Separators are replaced so that the version stays part of one file name and adds no folder
    // level: "a/b" for Forge ends in "a_b.json".
    std::string version(minecraft_version);
    std::ranges::replace(version, '/', '_');
    std::ranges::replace(version, '\\', '_');
    return folder / fmt::format("{}-{}.json", mod_loader_id(loader), version);
}

// The order of the steps matters: online answer, then cancel check, then cache. The cache file is
// separate for each loader and Minecraft version, so one lookup cannot return the build of
// another.
LoaderBuildAnswer resolve_loader_build_cached(ModLoader loader, std::string_view minecraft_version,
                                              const std::filesystem::path& app_data, const launch::LaunchStop& stop) {
    namespace detail = loader_builds_detail;
    const auto file = cached_build_path(app_data / "loaders", loader, minecraft_version);
    auto online = resolve_loader_build(loader, minecraft_version, stop);
    if (online) {
        // An answer without a build is returned as it is and leaves an earlier cache file
        // untouched, because only a found build is written.
        if (*online) detail::write_cached_build(file, **online);
        return online;
    }
    // A stop also makes the online lookup fail. Without this check a cancelled launch would look
    // like an unreachable service and carry on with the cached build.
    if (auto cancelled = launch::check_launch_cancelled(stop); !cancelled) return fail(std::move(cancelled.error()));
    if (auto cached = detail::read_cached_build(file)) return cached;
    // Reached when no usable cache exists; the online error tells the user more than a missing
    // cache file would.
    return online;
}

}  // namespace ruvo::loaders
