/*
 * Folds a child version's details into those of the parent it inherits from, giving one record.
 * The parent is the starting point and the child's fields are laid over it, while libraries are
 * matched by identity so that one version of each remains.
 */
#include <string>
#include <unordered_map>
#include <vector>

#include "launch/basics/version_order.hpp"
#include "versions/files/version_loading.hpp"

namespace ruvo::versions {

namespace version_merge_detail {

std::string library_version(const Library& library) {
    // A name that does not parse as a Maven coordinate yields an empty version, which is then
    // compared like any other.
    const auto coordinate = launch::parse_maven_coordinate(library.name);
    return coordinate ? coordinate->version : std::string();
}

// The parent's libraries in order, each replaced in its place by a newer one of the same
// identity, then the child's libraries of new identities.
std::vector<Library> merge_libraries(std::vector<Library> parent, std::vector<Library> child) {
    std::vector<Library> merged;
    merged.reserve(parent.size() + child.size());
    std::unordered_map<std::string, std::size_t> position_of;
    // The index is taken before the push, so it is where a new library lands. If version 1.0 sits
    // at index 0 and 1.2 of the same identity is offered, 1.2 takes index 0; on equal versions the
    // one offered first stays, which favours the parent.
    const auto offer = [&](Library& library) {
        auto [known, added] = position_of.try_emplace(launch::library_identity_key(library.name), merged.size());
        if (added) {
            merged.push_back(std::move(library));
        } else if (launch::compare_version_strings(library_version(library), library_version(merged[known->second])) > 0) {
            merged[known->second] = std::move(library);
        }
    };
    for (auto& library : parent) offer(library);
    for (auto& library : child) offer(library);
    return merged;
}

}  // namespace version_merge_detail

VersionDetails merge_version_details(VersionDetails parent, VersionDetails child) {
    VersionDetails merged = std::move(parent);
    merged.id = std::move(child.id);
    merged.type = std::move(child.type);
    merged.downloads = std::move(child.downloads);
    merged.asset_index = std::move(child.asset_index);
    // An empty main class counts as unset and keeps the parent's.
    if (!child.main_class.empty()) merged.main_class = std::move(child.main_class);
    if (child.minecraft_arguments) merged.minecraft_arguments = std::move(child.minecraft_arguments);
    if (child.arguments) merged.arguments = std::move(child.arguments);
    if (child.java_version) merged.java_version = std::move(child.java_version);
    // The parent is already folded in, so the result must not ask for it again.
    merged.inherits_from.reset();
    merged.libraries = version_merge_detail::merge_libraries(std::move(merged.libraries), std::move(child.libraries));
    return merged;
}

}  // namespace ruvo::versions
