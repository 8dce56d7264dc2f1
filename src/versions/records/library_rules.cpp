/*
 * Evaluates a library record for a given system name, without touching disk or network: one
 * function folds the rules into a yes or no, the other looks up a classifier jar.
 */
#include "versions/records/library_rules.hpp"

#include <string>

namespace ruvo::versions {

namespace library_rules_detail {

bool rule_matches(const Rule& rule, std::string_view os_name) {
    return !rule.os || !rule.os->name || *rule.os->name == os_name;
}

}  // namespace library_rules_detail

bool library_allowed(const Library& library, std::string_view os_name) {
    if (!library.rules || library.rules->empty()) return true;
    bool allowed = false;
    for (const Rule& rule : *library.rules) {
        // A later match overwrites an earlier one: with "allow" for all systems, then "disallow"
        // for "osx", "linux" stays allowed and "osx" ends as false.
        if (library_rules_detail::rule_matches(rule, os_name)) allowed = rule.action == "allow";
    }
    return allowed;
}

std::optional<LibraryArtifact> old_native_artifact(const Library& library, std::string_view os_name) {
    const auto& classifiers = library.downloads.classifiers;
    if (!library.natives || !classifiers) return std::nullopt;
    const auto named = library.natives->find(std::string(os_name));
    // A value such as "natives-windows-${arch}" is used as written.
    const std::string key = named != library.natives->end() ? named->second : "natives-" + std::string(os_name);
    const auto artifact = classifiers->find(key);
    // An empty url counts as no artifact.
    if (artifact == classifiers->end() || artifact->second.url.empty()) return std::nullopt;
    return artifact->second;
}

}  // namespace ruvo::versions
