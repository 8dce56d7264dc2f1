/*
 * Parses the installer's two JSON texts and works out, for one library, its relative path,
 * download URL and checksum. A library with an artifact uses that artifact's values; one without
 * goes through its maven coordinate and a repository base. Nothing here touches the disk or the
 * network.
 */
#include "loaders/forge_profile.hpp"

#include <fmt/format.h>

#include "core/json/json.hpp"
#include "core/paths.hpp"
#include "core/text/utf8.hpp"
#include "loaders/basics/maven_path.hpp"

namespace ruvo::loaders {

Result<InstallProfile> read_install_profile(std::string_view text) { return json::read_text<InstallProfile>(text); }

Result<VersionJsonLibraries> read_version_json_libraries(std::string_view text) {
    return json::read_text<VersionJsonLibraries>(text);
}

namespace forge_profile_detail {

std::string without_trailing_slashes(std::string_view url) {
    while (!url.empty() && url.back() == '/') url.remove_suffix(1);
    return std::string(url);
}

// A library named only by its coordinate: its maven path under its own repository, or under the
// public library server.
std::optional<LibrarySource> by_name(const ProfileLibrary& library) {
    auto path = maven_path(library.name);
    if (!path) return std::nullopt;
    // A URL of nothing but white space counts as none given, so the default base applies.
    const bool own_base = library.url && !core::trim_white_space(*library.url).empty();
    // Slashes are cut from either base because the format below adds its own; the default base
    // ends in one.
    const std::string base = own_base ? without_trailing_slashes(*library.url)
                                      : without_trailing_slashes(default_library_base);
    std::string url = fmt::format("{}/{}", base, *path);
    return LibrarySource{.path = std::move(*path), .url = std::move(url), .sha1 = {}};
}

}  // namespace forge_profile_detail

std::optional<LibrarySource> library_url(const ProfileLibrary& library) {
    if (!library.downloads || !library.downloads->artifact) return forge_profile_detail::by_name(library);
    const ProfileArtifact& artifact = *library.downloads->artifact;
    std::optional<std::string> path = artifact.path;
    if (path->empty()) path = maven_path(library.name);
    // Only the check matters: the "/" base is a placeholder and the joined path is dropped.
    if (!path || !core::join_safe_relative_path("/", *path)) return std::nullopt;
    return LibrarySource{.path = std::move(*path), .url = artifact.url, .sha1 = artifact.sha1};
}

}  // namespace ruvo::loaders
