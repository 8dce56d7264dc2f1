/*
 * Turns the jar candidates of a launch into an ordered class path in which one library does not
 * appear in two versions. build_classpath identifies a candidate by its maven name or, when that
 * is absent or cannot be parsed, by its folders through library_key_from_path. choose_between
 * settles what happens when two candidates share an identity key. Candidates without a coordinate
 * are kept as plain files, and join_classpath makes the final text from the resulting entries.
 */
#include "launch/basics/classpath.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "core/text/utf8.hpp"

namespace ruvo::launch {
namespace classpath_detail {

constexpr char classpath_separator = ':';

// A path without a last component, such as a root or one ending in a slash, gives none, as does a
// name that is not UTF-8.
std::optional<std::string> unicode_name(const std::filesystem::path& path) {
    std::string name = path.filename().native();
    if (name.empty() || !core::is_valid_utf8(name)) return std::nullopt;
    return name;
}

bool is_libraries_folder(const std::string& name) { return core::to_lower_ascii(name) == "libraries"; }

// The group's folders, from the artifact folder's parent up to a "libraries" folder.
std::optional<std::string> group_from_folders(std::filesystem::path folder) {
    std::vector<std::string> names;
    for (; !folder.filename().empty(); folder = folder.parent_path()) {
        const auto name = unicode_name(folder);
        if (!name) return std::nullopt;
        if (is_libraries_folder(*name)) {
            if (names.empty()) return std::nullopt;
            std::string group;
            // The folders were collected from the inside out, so they are read backwards: below
            // "libraries", com/example was stored as example, com and becomes com.example.
            for (auto it = names.rbegin(); it != names.rend(); ++it) group += (group.empty() ? "" : ".") + *it;
            return group;
        }
        names.push_back(*name);
    }
    return std::nullopt;
}

struct ChosenJar {
    std::string version;
    std::filesystem::path path;
    // Index in the final entries, fixed when the library is first met; a newer version replaces
    // version and path but leaves this alone.
    std::size_t position = 0;
};

std::string file_name_or_mark(const std::filesystem::path& path) {
    return unicode_name(path).value_or("?");
}

void choose_between(ChosenJar& chosen, const std::string& key, const MavenCoordinate& candidate,
                    const std::filesystem::path& path, std::vector<std::string>& dropped) {
    // On equal versions the jar met first stays. That is reported only when the paths differ, so
    // the same file listed twice passes silently.
    const auto order = compare_version_strings(candidate.version, chosen.version);
    if (order > 0) {
        // The text needs the old version, so it is built before chosen.version is overwritten.
        dropped.push_back(fmt::format("{}: {} → {} ({})", key, chosen.version, candidate.version, file_name_or_mark(path)));
        chosen.version = candidate.version;
        chosen.path = path;
    } else if (order < 0) {
        dropped.push_back(fmt::format("{}: behalte {} , verwerfe {} ({})", key, chosen.version, candidate.version,
                                      file_name_or_mark(path)));
    } else if (path != chosen.path) {
        dropped.push_back(fmt::format("{}: Duplikat derselben Version {} ignoriert", key, candidate.version));
    }
}

}  // namespace classpath_detail

std::string path_text(const std::filesystem::path& path) { return core::decode_utf8_lossy(path.native()); }

std::optional<MavenCoordinate> library_key_from_path(const std::filesystem::path& path) {
    using namespace classpath_detail;
    const auto file_name = unicode_name(path);
    if (!file_name || !file_name->ends_with(".jar")) return std::nullopt;
    const std::string stem = file_name->substr(0, file_name->size() - 4);
    const std::filesystem::path version_folder = path.parent_path();
    const std::filesystem::path artifact_folder = version_folder.parent_path();
    const auto version = unicode_name(version_folder);
    const auto artifact = unicode_name(artifact_folder);
    if (!version || !artifact || version_folder == path || artifact_folder == version_folder) return std::nullopt;

    MavenCoordinate coordinate{"", *artifact, *version, std::nullopt};
    const std::string plain = *artifact + "-" + *version;
    if (stem != plain) {
        // The file name must repeat its folders, and only a hyphen may introduce a classifier: in
        // lib/1.0, "lib-1.0-extra.jar" passes while "lib-1.0.1.jar" is refused.
        if (!stem.starts_with(plain + "-")) return std::nullopt;
        const std::string classifier = stem.substr(plain.size() + 1);
        if (!classifier.empty()) coordinate.classifier = classifier;
    }
    auto group = group_from_folders(artifact_folder.parent_path());
    if (!group) return std::nullopt;
    coordinate.group = std::move(*group);
    return coordinate;
}

ResolvedClasspath build_classpath(const std::vector<ClasspathCandidate>& candidates) {
    using namespace classpath_detail;
    std::map<std::string, ChosenJar> chosen;
    std::vector<std::filesystem::path> plain;
    ResolvedClasspath result;
    for (const ClasspathCandidate& candidate : candidates) {
        std::optional<MavenCoordinate> coordinate;
        if (candidate.name) coordinate = parse_maven_coordinate(*candidate.name);
        if (!coordinate) coordinate = library_key_from_path(candidate.path);
        if (!coordinate) {
            // Paths compare component by component.
            if (std::find(plain.begin(), plain.end(), candidate.path) == plain.end()) plain.push_back(candidate.path);
            continue;
        }
        const std::string key = library_identity_key(*coordinate);
        const auto found = chosen.find(key);
        if (found == chosen.end()) {
            // Nothing is erased from the map, so its size before the insert is the next free
            // index: 0, 1, 2 and on without gaps. The resize and the indexing after the loop rely
            // on this.
            const std::size_t position = chosen.size();
            chosen.emplace(key, ChosenJar{coordinate->version, candidate.path, position});
        } else {
            choose_between(found->second, key, *coordinate, candidate.path, result.dropped);
        }
    }
    result.entries.resize(chosen.size());
    // The map iterates in key order; the stored positions restore the order in which the libraries
    // were first met.
    for (const auto& [key, jar] : chosen) result.entries[jar.position] = jar.path;
    result.entries.insert(result.entries.end(), plain.begin(), plain.end());
    return result;
}

std::string join_classpath(const std::vector<std::filesystem::path>& entries) {
    std::string joined;
    bool first = true;
    for (const auto& entry : entries) {
        const std::string text = path_text(entry);
        if (text.ends_with('*')) continue;
        // The flag tells whether an entry was already written, so a wildcard skipped at the front
        // leaves no leading separator.
        if (!first) joined += classpath_detail::classpath_separator;
        joined += text;
        first = false;
    }
    return joined;
}

}  // namespace ruvo::launch
