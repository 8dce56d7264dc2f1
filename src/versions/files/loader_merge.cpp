/*
 * Merges a loader's record into a game version, moving most parts out of the loader's copy. The
 * order matters: the loader's libraries are keyed first, because filtering the version's own
 * libraries needs the complete key set, and the JVM entries are copied before the argument lists
 * are moved away.
 */
#include "versions/files/loader_merge.hpp"

#include <string>
#include <unordered_set>

#include "launch/basics/version_order.hpp"
#include "loaders/basics/maven_path.hpp"

namespace ruvo::versions {

namespace loader_merge_detail {

void give_artifact_from_name(Library& library) {
    const auto& downloads = library.downloads;
    // A library that declares any download of its own, or natives, is left as it is.
    if (downloads.artifact || downloads.classifiers || library.natives) return;
    // A name that yields no maven path leaves the library without an artifact; this is not treated
    // as an error.
    if (auto path = loaders::maven_path(library.name)) {
        library.downloads.artifact = LibraryArtifact{.path = std::move(*path)};
    }
}

void append(std::vector<nlohmann::ordered_json>& to, const std::vector<nlohmann::ordered_json>& entries) {
    to.insert(to.end(), entries.begin(), entries.end());
}

}  // namespace loader_merge_detail

std::vector<nlohmann::ordered_json> merge_loader_version(VersionDetails& version, LoaderVersionJson loader) {
    namespace detail = loader_merge_detail;
    version.id = std::move(loader.id);
    version.main_class = std::move(loader.main_class);

    std::unordered_set<std::string> loader_keys;
    for (auto& library : loader.libraries) {
        detail::give_artifact_from_name(library);
        loader_keys.insert(launch::library_identity_key(library.name));
    }
    std::vector<Library> libraries = std::move(loader.libraries);
    for (auto& library : version.libraries) {
        // Compared with the loader's keys only, so two game libraries of one identity both stay
        // when the loader has none of it.
        if (!loader_keys.contains(launch::library_identity_key(library.name))) libraries.push_back(std::move(library));
    }
    version.libraries = std::move(libraries);

    std::vector<nlohmann::ordered_json> loader_jvm;
    if (loader.arguments) {
        // Copied, not moved, because the same list is still needed for the version just below.
        loader_jvm = loader.arguments->jvm;
        if (!version.arguments) {
            version.arguments = Arguments{std::move(loader.arguments->game), std::move(loader.arguments->jvm)};
        } else {
            detail::append(version.arguments->game, loader.arguments->game);
            detail::append(version.arguments->jvm, loader.arguments->jvm);
        }
    }
    // Without a text from the loader, the version keeps its own.
    if (loader.minecraft_arguments) version.minecraft_arguments = std::move(loader.minecraft_arguments);
    return loader_jvm;
}

}  // namespace ruvo::versions
